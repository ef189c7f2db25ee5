/*
 * Decides which speaker sightings are passed on. admit() takes a sender only from the receiving
 * subnet, then applies limits on hosts, devices per host and rate, and remembers the last change
 * per device. Tokens are spent last, so repeats and refused devices cost none.
 */
#include "session/SightingFilter.hpp"

#include <algorithm>
#include <cstdint>

namespace kelmora {

bool SightingFilter::isNeighbour(const asio::ip::address_v4& sender, const asio::ip::network_v4& receivedOn) {
    const auto prefix = receivedOn.prefix_length();
    if (sender == receivedOn.address() || prefix >= 32) return false;
    // A /24 gives 255, so host parts 1 to 254 pass. Prefix 0 is handled apart because shifting a
    // 32-bit value by 32 is undefined.
    const std::uint32_t hostMask = prefix == 0 ? ~std::uint32_t(0) : (std::uint32_t(1) << (32 - prefix)) - 1;
    if ((sender.to_uint() & ~hostMask) != (receivedOn.address().to_uint() & ~hostMask)) return false;
    // Neither the network's own address nor its broadcast address sends for a speaker.
    const auto hostPart = sender.to_uint() & hostMask;
    // A /31 has just two addresses, both usable by hosts.
    return prefix >= 31 || (hostPart != 0 && hostPart != hostMask);
}

bool SightingFilter::spend(Host& host, Clock::time_point now) {
    const auto earned = (now - host.refilled) / refill;
    if (earned > 0) {
        // The cap is applied in the wide type, before the cast to int could overflow after a long
        // quiet time.
        host.tokens = static_cast<int>(std::min<Clock::rep>(burst, host.tokens + earned));
        // Advances by whole refills only: after 2.5 of them, two tokens are added and the half
        // still counts.
        host.refilled += earned * refill;
    }
    if (host.tokens == burst) host.refilled = now;  // a full burst earns nothing more
    if (host.tokens == 0) return false;
    --host.tokens;
    return true;
}

std::optional<SpeakerSighting> SightingFilter::admit(const SpeakerSighting& sighting,
                                                     const asio::ip::address_v4& sender,
                                                     const asio::ip::network_v4& receivedOn, Clock::time_point now) {
    if (!isNeighbour(sender, receivedOn)) return std::nullopt;
    const auto senderText = sender.to_string();
    // Other changes may name a different address; it is replaced by the sender's below.
    if (sighting.change == SpeakerSighting::Change::present && sighting.address != senderText) return std::nullopt;

    auto host = hosts_.find(sender);
    if (host == hosts_.end()) {
        if (hosts_.size() >= maxHosts) return std::nullopt;
        host = hosts_.emplace(sender, Host{}).first;
    }
    auto& devices = host->second.devices;
    const auto known = devices.find(sighting.deviceName);
    if (known != devices.end() && known->second == sighting.change) return std::nullopt;
    if (known == devices.end() && devices.size() >= devicesPerHost) return std::nullopt;
    // Comes before the change is recorded, so a sighting refused here can still be admitted when
    // repeated later.
    if (!spend(host->second, now)) return std::nullopt;

    devices.insert_or_assign(sighting.deviceName, sighting.change);
    SpeakerSighting taken = sighting;
    taken.address = senderText;
    return taken;
}

}  // namespace kelmora
