// Any bytes as a zone-group topology, resolved for a few addresses with and without a device
// name: the result is a room or a SonosError, nothing else.
#include "protocol/SonosClient.hpp"
#include "protocol/SonosError.hpp"
#include "protocol/SonosTopology.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const kelmora::SonosTopology topology(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const char* address : {"192.168.1.20", "192.168.1.31", "127.0.0.1"}) {
            for (const auto& uuid : {std::optional<std::string>(), std::optional<std::string>("RINCON_R")}) {
                try {
                    const auto room = topology.room(address, uuid);
                    if (!kelmora::SonosClient::isIPv4(room.address)) __builtin_trap();
                    if (!std::is_sorted(room.peers.begin(), room.peers.end())) __builtin_trap();
                    if (std::adjacent_find(room.peers.begin(), room.peers.end()) != room.peers.end()) __builtin_trap();
                } catch (const kelmora::SonosError&) {
                }
            }
        }
    } catch (const kelmora::SonosError&) {
    }
    return 0;
}
