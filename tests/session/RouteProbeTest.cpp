/*
 * Checks which local IPv4 address is chosen for talking to a coordinator. An override given to
 * localAddress() is accepted or refused on its own; an empty one leaves the choice to the route
 * towards the coordinator. Refusals are compared by ErrorKind, and the choice between interfaces
 * runs on veth pairs in a private network, skipped where that cannot be set up.
 */
#include "session/RouteProbe.hpp"

#include "protocol/SonosError.hpp"
#include "tests/support/FailureValues.hpp"
#include "tests/support/PrivateNetwork.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {
namespace {

// Empty when the call returns normally; an exception of another type passes through and fails the
// test.
std::optional<ErrorKind> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const SonosError& error) {
        return error.failure().kind;
    }
    return std::nullopt;
}

const SonosRoom kRoom{"192.168.1.20", "Wohnzimmer", {"192.168.1.20", "192.168.1.21"}};

TEST(LocalAddress, OverrideIsTakenAsGivenWhenItIsAnAddress) {
    // Not one of our addresses, and the coordinator is not consulted.
    EXPECT_EQ(localAddress("10.0.0.7", SonosRoom{"not an address", "x", {}}), "10.0.0.7");
    // kRoom's coordinator is a valid address, so the refusal can only come from the override.
    for (const char* bad : {" 10.0.0.7", "10.0.0.7 ", "10.0.0.07", "0.1.2.3", "224.0.0.1", "10.0.0", "Küche"}) {
        EXPECT_EQ(failureOf([&] { localAddress(bad, kRoom); }), ErrorKind::localAddressNotIPv4) << bad;
    }
}

TEST(RoutedIPv4, RefusesWhatIsNoAddress) {
    // The explicit length 11 keeps the NUL and the x after it; read as a C string, this would be a
    // valid 127.0.0.1.
    const std::vector<std::string> bad = {"",    "192.168.1", "192.168.1.300",
                                          "::1", "localhost", std::string("127.0.0.1\0x", 11)};
    for (const auto& host : bad) {
        EXPECT_EQ(failureOf([&] { routedIPv4(host); }), ErrorKind::invalidCoordinator) << host;
    }
    EXPECT_EQ(failureOf([&] { localAddress("", SonosRoom{"x", "x", {}}); }), ErrorKind::invalidCoordinator);
}

TEST(RoutedIPv4, LoopbackIsReachedFromLoopback) {
    EXPECT_EQ(routedIPv4("127.0.0.1"), "127.0.0.1");
    // The result is the address connected from, not the coordinator's own 127.0.0.5.
    EXPECT_EQ(localAddress("", SonosRoom{"127.0.0.5", "x", {}}), "127.0.0.1");
}

TEST(RoutedIPv4, ChoosesTheInterfaceOnTheCoordinatorsSubnet) {
    std::string wired, wireless, viaRoom;
    std::optional<Failure> unroutable;
    const auto problem = inPrivateNetwork(
        {
            {"link", "set", "lo", "up"},
            {"link", "add", "kelw0", "type", "veth", "peer", "name", "kelw1"},
            {"link", "add", "kelv0", "type", "veth", "peer", "name", "kelv1"},
            {"addr", "add", "192.168.1.5/24", "dev", "kelw0"},
            {"addr", "add", "10.20.0.5/24", "dev", "kelv0"},
            {"link", "set", "kelw0", "up"},
            {"link", "set", "kelw1", "up"},
            {"link", "set", "kelv0", "up"},
            {"link", "set", "kelv1", "up"},
        },
        [&] {
            wired = routedIPv4("192.168.1.20");
            wireless = routedIPv4("10.20.0.20");
            viaRoom = localAddress("", SonosRoom{"10.20.0.21", "Küche", {"10.20.0.21"}});
            // Neither /24 holds this address and no default route was added, so there is no way to
            // it.
            unroutable = kelmora::testing::thrownFailure([] { routedIPv4("203.0.113.9"); });
        });
    if (problem) GTEST_SKIP() << *problem;
    EXPECT_EQ(wired, "192.168.1.5");
    EXPECT_EQ(wireless, "10.20.0.5");
    EXPECT_EQ(viaRoom, "10.20.0.5");
    EXPECT_EQ(unroutable, (Failure{.kind = ErrorKind::noRoute, .host = "203.0.113.9"}));
}

}  // namespace
}  // namespace kelmora
