// What the speaker search takes from what it hears. Pure logic: nothing is sent.
#include "session/SightingFilter.hpp"

#include <gtest/gtest.h>

using namespace kelmora;
using namespace std::chrono_literals;

namespace {

using Change = SpeakerSighting::Change;
using Clock = SightingFilter::Clock;

// The host part matters: .7 is this machine's own address, while the /24 makes .0 the network's
// address and .255 the broadcast address.
const auto kInterface = asio::ip::make_network_v4("192.168.1.7/24");

SpeakerSighting present(const std::string& device, const std::string& location) {
    return {Change::present, device, location};
}

// A leaving speaker names no location, so only the sender's address can tell where it is.
SpeakerSighting leaving(const std::string& device) {
    return {Change::leaving, device, ""};
}

asio::ip::address_v4 host(const std::string& text) {
    return asio::ip::make_address_v4(text);
}

}  // namespace

TEST(SightingFilter, OnlyANeighbourNamingItselfIsTaken) {
    struct Case {
        const char* what;
        SpeakerSighting sighting;
        const char* sender;
        bool taken;
    };
    const Case cases[] = {
        {"a speaker naming itself", present("RINCON_A", "192.168.1.20"), "192.168.1.20", true},
        {"a speaker leaving", leaving("RINCON_A"), "192.168.1.20", true},
        {"another host named", present("RINCON_A", "192.168.1.21"), "192.168.1.20", false},
        {"loopback named", present("RINCON_A", "127.0.0.1"), "192.168.1.20", false},
        {"this machine's interface", present("RINCON_A", "192.168.1.7"), "192.168.1.7", false},
        {"a sender on another network", present("RINCON_A", "10.0.0.5"), "10.0.0.5", false},
        {"a public sender", present("RINCON_A", "8.8.8.8"), "8.8.8.8", false},
        {"the network's address", present("RINCON_A", "192.168.1.0"), "192.168.1.0", false},
        {"the broadcast address", present("RINCON_A", "192.168.1.255"), "192.168.1.255", false},
        {"leaving, from another network", leaving("RINCON_A"), "10.0.0.5", false},
    };
    for (const auto& each : cases) {
        // A new filter for each case, so that nothing heard in an earlier one counts. The second
        // case thus shows that a leaving passes even for a device not heard before.
        SightingFilter filter;
        const auto taken = filter.admit(each.sighting, host(each.sender), kInterface, Clock::now());
        EXPECT_EQ(taken.has_value(), each.taken) << each.what;
        if (taken) {
            // The address comes from the sender, which is all a leaving has to offer.
            EXPECT_EQ(taken->address, each.sender) << each.what;
            EXPECT_EQ(taken->deviceName, each.sighting.deviceName) << each.what;
            EXPECT_EQ(taken->change, each.sighting.change) << each.what;
        }
    }
    // Point-to-point links have no network or broadcast address to leave out.
    EXPECT_TRUE(SightingFilter::isNeighbour(host("10.0.0.0"), asio::ip::make_network_v4("10.0.0.1/31")));
    EXPECT_FALSE(SightingFilter::isNeighbour(host("10.0.0.2"), asio::ip::make_network_v4("10.0.0.1/31")));
    // A /32 holds only the interface's own address, which leaves no neighbour.
    EXPECT_FALSE(SightingFilter::isNeighbour(host("10.0.0.1"), asio::ip::make_network_v4("10.0.0.1/32")));
}

// Repeats are free: they neither pass nor use up what a host may change.
TEST(SightingFilter, RepeatsCostNothingAndHostsAndDevicesAreBounded) {
    SightingFilter filter;
    // One instant for the whole test: no allowance grows back between calls, so repeats that used
    // any up would make the later changes fail.
    const auto now = Clock::now();
    const auto speaker = host("192.168.1.20");
    EXPECT_TRUE(filter.admit(present("RINCON_A", "192.168.1.20"), speaker, kInterface, now));
    for (int repeat = 0; repeat < 1000; ++repeat)
        ASSERT_FALSE(filter.admit(present("RINCON_A", "192.168.1.20"), speaker, kInterface, now));
    EXPECT_TRUE(filter.admit(leaving("RINCON_A"), speaker, kInterface, now));
    EXPECT_TRUE(filter.admit(present("RINCON_A", "192.168.1.20"), speaker, kInterface, now));

    // Starts at 1 because RINCON_A already holds one of the host's places; its leaving and return
    // did not take a second. All these changes pass at one instant, so the burst has to be large
    // enough for them.
    for (std::size_t device = 1; device < SightingFilter::devicesPerHost; ++device)
        EXPECT_TRUE(
            filter.admit(present("RINCON_" + std::to_string(device), "192.168.1.20"), speaker, kInterface, now));
    EXPECT_FALSE(filter.admit(present("RINCON_MORE", "192.168.1.20"), speaker, kInterface, now));
    // With the host's places full, even the leaving of an unknown device is refused.
    EXPECT_FALSE(filter.admit(leaving("RINCON_MORE"), speaker, kInterface, now));

    SightingFilter crowded;
    const auto wide = asio::ip::make_network_v4("10.1.0.1/16");
    const auto neighbour = [](std::size_t index) {
        return "10.1." + std::to_string(1 + index / 250) + "." + std::to_string(1 + index % 250);
    };
    for (std::size_t index = 0; index < SightingFilter::maxHosts; ++index) {
        const auto address = neighbour(index);
        // Each host names the same device, so it is the number of hosts that reaches the limit,
        // not the number of device names.
        ASSERT_TRUE(crowded.admit(present("RINCON_W", address), host(address), wide, now)) << address;
    }
    const auto oneTooMany = neighbour(SightingFilter::maxHosts);
    EXPECT_FALSE(crowded.admit(present("RINCON_W", oneTooMany), host(oneTooMany), wide, now));
    EXPECT_TRUE(crowded.admit(leaving("RINCON_W"), host(neighbour(0)), wide, now));  // known hosts go on
}

// A host that keeps changing its mind gets a burst, then one change a second.
TEST(SightingFilter, AHostsChangesArePaced) {
    SightingFilter filter;
    const auto speaker = host("192.168.1.20");
    const auto start = Clock::now();
    // Even indexes are present, odd ones leaving, so each flip that follows an admitted one is a
    // real change and not a free repeat. The caller moves index on only when a flip is taken:
    // after a refusal the filter still holds the old state, and the same flip has to be tried
    // again.
    const auto flip = [&](int index, Clock::time_point at) {
        const auto sighting = index % 2 == 0 ? present("RINCON_A", "192.168.1.20") : leaving("RINCON_A");
        return filter.admit(sighting, speaker, kInterface, at).has_value();
    };
    int index = 0;
    for (; index < SightingFilter::burst; ++index)
        EXPECT_TRUE(flip(index, start)) << index;
    EXPECT_FALSE(flip(index, start));
    EXPECT_FALSE(flip(index, start + 999ms));
    // The refused tries at 0 and 999 ms cost nothing and did not restart the wait, so the change
    // due after one second is there.
    EXPECT_TRUE(flip(index++, start + 1s));
    // Half a second after the last change only half of the next one has grown back; at 2 s it is
    // whole.
    EXPECT_FALSE(flip(index, start + 1500ms));
    EXPECT_TRUE(flip(index++, start + 2s));
    // Resting refills the burst, never more.
    for (int rested = 0; rested < SightingFilter::burst; ++rested)
        EXPECT_TRUE(flip(index++, start + 1h)) << rested;
    // At one change a second the hour would have brought 3600, but no more than the burst is saved
    // up.
    EXPECT_FALSE(flip(index, start + 1h));
}
