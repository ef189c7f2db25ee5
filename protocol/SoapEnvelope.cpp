/*
 * Builds the texts of a UPnP request by plain concatenation. The SOAPACTION header and the body
 * both take their service type from serviceType, so they agree as long as the caller passes the
 * same service and action to each.
 */
#include "protocol/SoapEnvelope.hpp"

#include "protocol/XmlEscape.hpp"

namespace kelmora {

std::string SoapEnvelope::serviceType(std::string_view service) {
    return "urn:schemas-upnp-org:service:" + std::string(service) + ":1";
}

std::string SoapEnvelope::controlPath(std::string_view service) {
    // AVTransport becomes "/MediaRenderer/AVTransport/Control", ZoneGroupTopology becomes
    // "/ZoneGroupTopology/Control".
    if (service == "AVTransport" || service == "GroupRenderingControl") {
        return "/MediaRenderer/" + std::string(service) + "/Control";
    }
    return "/" + std::string(service) + "/Control";
}

std::string SoapEnvelope::soapAction(std::string_view service, std::string_view action) {
    return "\"" + serviceType(service) + "#" + std::string(action) + "\"";
}

std::string SoapEnvelope::body(std::string_view service, std::string_view action, const SoapArguments& arguments) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<s:Body><u:";
    text += action;
    text += " xmlns:u=\"" + serviceType(service) + "\">";
    for (const auto& [name, value] : arguments) {
        // The name is used as a tag without escaping, so it must already be a valid XML element
        // name.
        text += "<" + name + ">" + escapeXml(value) + "</" + name + ">";
    }
    text += "</u:";
    text += action;
    text += "></s:Body></s:Envelope>";
    return text;
}

}  // namespace kelmora
