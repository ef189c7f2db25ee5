#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// One SSDP datagram as a speaker sends it: the answer to a search ("HTTP/1.1 200 OK") or an
// announcement ("NOTIFY * HTTP/1.1"). Only the headers discovery reads are kept; header names
// are matched without regard to case and every other header is ignored. An immutable value;
// any thread.
struct SsdpMessage {
    enum class Kind { searchResponse, notify };

    // The largest datagram read; anything longer is refused whole.
    static constexpr std::size_t maxSize = 4096;
    // The device type speakers answer to and announce themselves as.
    static constexpr std::string_view zonePlayer = "urn:schemas-upnp-org:device:ZonePlayer:1";

    Kind kind = Kind::searchResponse;
    std::string location;  // LOCATION: the device description URL
    std::string usn;       // the device part of USN, before "::" ("uuid:RINCON_…")
    std::string target;    // ST of a search response, NT of an announcement
    std::string nts;       // NTS of an announcement ("ssdp:alive", "ssdp:byebye"); empty otherwise

    // The message in `datagram`, or none when it is longer than maxSize, is neither kind of
    // message, or has a malformed header line. Values come without surrounding blanks and never
    // hold a line break or NUL; a header that appears twice counts the first time. Pure.
    static std::optional<SsdpMessage> read(std::string_view datagram);

    // The search request for `target`, addressed to `host` ("239.255.255.250:1900"), asking for
    // answers within `maxWaitSeconds`. Pure.
    static std::string search(std::string_view host, std::string_view target, int maxWaitSeconds);

    friend bool operator==(const SsdpMessage&, const SsdpMessage&) = default;
};

}  // namespace kelmora
