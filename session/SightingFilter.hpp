#pragma once

#include "protocol/SpeakerSighting.hpp"

#include <asio/ip/address_v4.hpp>
#include <asio/ip/network_v4.hpp>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace kelmora {

// Decides which sightings a speaker search takes, so that neither a liar nor a flood makes it
// ask anyone but a speaker that answered, or work without bound:
// - a speaker that is there counts only when its LOCATION host is the datagram's sender, an
//   address on the network of the interface it arrived on other than that interface's own;
//   a speaker that leaves is taken from such a sender as well, and stands for that sender;
// - a repeat of what a host last said about a device is dropped at once and costs nothing;
// - at most maxHosts hosts and devicesPerHost devices per host are followed; whatever else
//   they announce is dropped;
// - a host's changes are paced: a burst of `burst`, then one per `refill`.
// Pure bookkeeping on the caller's clock. One thread at a time (the search's socket queue).
class SightingFilter {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t maxHosts = 256;
    static constexpr std::size_t devicesPerHost = 4;
    static constexpr int burst = 8;
    static constexpr Clock::duration refill = std::chrono::seconds(1);

    // The sighting to take, its address the sender's; none when it is dropped.
    std::optional<SpeakerSighting> admit(const SpeakerSighting& sighting, const asio::ip::address_v4& sender,
                                         const asio::ip::network_v4& receivedOn, Clock::time_point now);

    // Whether `sender` may be a speaker heard on `receivedOn` (the receiving interface's address
    // and prefix). Pure.
    static bool isNeighbour(const asio::ip::address_v4& sender, const asio::ip::network_v4& receivedOn);

private:
    struct Host {
        std::map<std::string, SpeakerSighting::Change> devices;  // what it last said about each
        int tokens = burst;
        Clock::time_point refilled;  // tokens are earned from here on
    };

    static bool spend(Host& host, Clock::time_point now);

    std::map<asio::ip::address_v4, Host> hosts_;
};

}  // namespace kelmora
