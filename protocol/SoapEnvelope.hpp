#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelmora {

// Name/value pairs of a UPnP action, sent in this order.
using SoapArguments = std::vector<std::pair<std::string, std::string>>;

// The texts of one UPnP action request. Pure; any thread.
struct SoapEnvelope {
    // "urn:schemas-upnp-org:service:" + service + ":1"
    static std::string serviceType(std::string_view service);
    // Where the service listens on port 1400.
    static std::string controlPath(std::string_view service);
    // The SOAPACTION header value, quotes included.
    static std::string soapAction(std::string_view service, std::string_view action);
    // The request body; argument values escaped, names as given.
    static std::string body(std::string_view service, std::string_view action, const SoapArguments& arguments);
};

}  // namespace kelmora
