/*
 * Sifts an SSDP message by device type, device name and announcement type, and looks at the
 * address last because a leaving speaker needs none.
 */
#include "protocol/SpeakerSighting.hpp"

#include "protocol/Ipv4Address.hpp"
#include "protocol/LocationHost.hpp"

namespace kelmora {

namespace {

constexpr std::string_view uuidScheme = "uuid:";
constexpr std::string_view devicePrefix = "uuid:RINCON_";

}  // namespace

std::optional<SpeakerSighting> SpeakerSighting::of(const SsdpMessage& message) {
    if (message.target != SsdpMessage::zonePlayer) return std::nullopt;
    // The size test also refuses the bare prefix with no device name after it.
    if (message.usn.size() <= devicePrefix.size() || message.usn.compare(0, devicePrefix.size(), devicePrefix) != 0) {
        return std::nullopt;
    }
    SpeakerSighting sighting;
    // Cuts off only the scheme: "uuid:RINCON_1" becomes "RINCON_1".
    sighting.deviceName = message.usn.substr(uuidScheme.size());
    if (message.kind == SsdpMessage::Kind::notify) {
        if (message.nts == "ssdp:byebye") {
            sighting.change = Change::leaving;
            return sighting;
        }
        // Messages of another kind skip this block and count as present.
        if (message.nts != "ssdp:alive") return std::nullopt;
    }
    auto host = locationHost(message.location);
    if (!host || !isIPv4Address(*host)) return std::nullopt;
    sighting.address = std::move(*host);
    return sighting;
}

}  // namespace kelmora
