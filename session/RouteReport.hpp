#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The route that heads the diagnostics: the room, its coordinator, the group's addresses and
// our stream address (with the port when one is given). A value; any thread.
struct RouteReport {
    std::string room{};
    std::string coordinator{};
    std::vector<std::string> peers{};
    std::string address{};
    std::optional<std::uint16_t> port{};

    friend bool operator==(const RouteReport&, const RouteReport&) = default;
};

}  // namespace kelmora
