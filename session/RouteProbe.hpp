#pragma once

#include "protocol/SonosRoom.hpp"
#include "session/RouteReport.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelmora {

// Choosing the local address a speaker can reach us on, and the route report that heads the
// diagnostics. All three are synchronous and keep no state; the first two fail with SonosError,
// the report cannot fail. The controller calls them on the main thread (any thread would do).

// The local IPv4 address the kernel would use as source address toward `host`, found by
// connecting a UDP socket (which sends nothing) and reading its own address back.
std::string routedIPv4(const std::string& host);

// `override` unchanged when it is given (it must be an IPv4 address; it is not trimmed and
// not checked against our interfaces), else the address that routes to the coordinator.
std::string localAddress(const std::string& override, const SonosRoom& room);

// The route report: room, coordinator, group addresses, our stream address (with the port when
// one is given).
RouteReport routeReport(const SonosRoom& room, const std::string& address, std::optional<std::uint16_t> port);

}  // namespace kelmora
