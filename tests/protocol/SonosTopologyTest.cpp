/*
 * Feeds hand-built zone group XML to SonosTopology and checks what it answers about groups, rooms
 * and device names. No speaker or loop takes part: the text goes into the constructor, which
 * throws when it is malformed, and the queries run on the finished object. The helpers nest, with
 * member text inside a group inside one of the two reply forms. A lookup by address, with an
 * optional device name as a second way in, ends in a room or in a noReachableCoordinator failure
 * that carries the address asked for.
 */
#include "protocol/SonosError.hpp"
#include "protocol/SonosTopology.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace kelmora;

namespace kelmora {
// GoogleTest finds this function by argument-dependent lookup, so it has to be in the namespace of
// HouseholdRoom. It makes a failed comparison of room lists readable.
void PrintTo(const HouseholdRoom& room, std::ostream* out) {
    *out << room.name << " (" << room.device << " at " << room.address << ", " << room.members << ")";
    for (const auto& name : room.groupedWith)
        *out << " with " << name;
}
}  // namespace kelmora

namespace {

// The host is inserted unchecked, so tests can also pass a host name or an odd spelling such as
// 192.168.1.020. The extra text must already be valid attributes.
std::string member(const std::string& uuid, const std::string& host, const std::string& extra = "") {
    return "<ZoneGroupMember UUID=\"" + uuid + "\" Location=\"http://" + host + ":1400/xml/device_description.xml\" " +
           extra + "/>";
}

// The coordinator need not be among the members, and members may be empty; several tests depend on
// such groups.
std::string group(const std::string& coordinator, const std::string& members) {
    return "<ZoneGroup Coordinator=\"" + coordinator + "\" ID=\"" + coordinator + ":17\">" + members + "</ZoneGroup>";
}

// The older reply form: the groups are the root.
std::string zoneGroups(const std::string& groups) {
    return "<ZoneGroups>" + groups + "</ZoneGroups>";
}

// The newer one: wrapped in ZoneGroupState, followed by the vanished devices.
std::string zoneGroupState(const std::string& groups) {
    return "<ZoneGroupState><ZoneGroups>" + groups + "</ZoneGroups><VanishedDevices/></ZoneGroupState>";
}

const std::string kitchen = group("RINCON_A", member("RINCON_A", "192.168.1.20", "ZoneName=\"Küche\"") +
                                                  member("RINCON_B", "192.168.1.100", "ZoneName=\"Bad\""));

// The call has to throw: coming back normally is recorded as a failure. An exception of another
// type is not caught here and fails the test itself. The host in the failure must be the address
// asked for, not the coordinator's.
void expectNoCoordinator(const std::function<void()>& call, const std::string& address) {
    try {
        call();
        ADD_FAILURE() << "resolved " << address;
    } catch (const SonosError& e) {
        EXPECT_EQ(e.failure().kind, ErrorKind::noReachableCoordinator);
        EXPECT_EQ(e.failure().host, address);
    }
}

}  // namespace

TEST(SonosTopology, CoordinatorAndMemberResolveToTheCoordinatorInBothDialects) {
    for (const auto& xml : {zoneGroups(kitchen), zoneGroupState(kitchen)}) {
        const SonosTopology topology(xml);
        ASSERT_EQ(topology.groups().size(), 1u);
        EXPECT_EQ(topology.groups()[0].coordinator, "RINCON_A");
        const SonosRoom expected{"192.168.1.20", "Küche", {"192.168.1.100", "192.168.1.20"}};
        EXPECT_EQ(topology.room("192.168.1.20", std::nullopt), expected);
        EXPECT_EQ(topology.room("192.168.1.100", std::nullopt), expected);
    }
    const SonosTopology single(zoneGroups(group("RINCON_A", member("RINCON_A", "192.168.1.20", "ZoneName=\"Küche\""))));
    EXPECT_EQ(single.room("192.168.1.20", std::nullopt), (SonosRoom{"192.168.1.20", "Küche", {"192.168.1.20"}}));
}

TEST(SonosTopology, StereoPairHiddenSpeaker) {
    const auto pairMap = "ChannelMapSet=\"RINCON_L:LF,LF;RINCON_R:RF,RF\" ZoneName=\"Wohnzimmer\"";
    // Listed as a member of its own, marked invisible: found by its host.
    const SonosTopology listed(
        zoneGroupState(group("RINCON_L", member("RINCON_L", "192.168.1.30", pairMap) +
                                             member("RINCON_R", "192.168.1.31", "Invisible=\"1\""))));
    const SonosRoom pair{"192.168.1.30", "Wohnzimmer", {"192.168.1.30", "192.168.1.31"}};
    EXPECT_EQ(listed.room("192.168.1.31", std::nullopt), pair);

    // Not listed at all: only its device name finds it, through the channel map.
    const SonosTopology hidden(zoneGroupState(group("RINCON_L", member("RINCON_L", "192.168.1.30", pairMap))));
    expectNoCoordinator([&] { hidden.room("192.168.1.31", std::nullopt); }, "192.168.1.31");
    // The channel map leads to the room, but it gives no address for RINCON_R. The peers therefore
    // contain only the listed speaker, unlike in the first half of the test.
    EXPECT_EQ(hidden.room("192.168.1.31", "RINCON_R"), (SonosRoom{"192.168.1.30", "Wohnzimmer", {"192.168.1.30"}}));
    // A member's own UUID works as a device name too, not only the entries of its channel map.
    EXPECT_EQ(hidden.room("192.168.1.31", "RINCON_L").address, "192.168.1.30");
    expectNoCoordinator([&] { hidden.room("192.168.1.31", "RINCON_X"); }, "192.168.1.31");
}

TEST(SonosTopology, ChannelMapEntriesYieldTheirFirstNonEmptyPiece) {
    // Entries are split at semicolons and then at colons. "::RINCON_C:LF" gives RINCON_C, ":::"
    // gives nothing, and "RINCON_D" and "RINCON_E:" give their names with or without a channel.
    // The second attribute adds RINCON_F.
    const auto map = "ChannelMapSet=\";;::RINCON_C:LF;:::;RINCON_D;RINCON_E:\" HTSatChanMapSet=\"RINCON_F:SW\"";
    const SonosTopology topology(zoneGroups(group("RINCON_M", member("RINCON_M", "192.168.1.50", map))));
    for (const char* name : {"RINCON_C", "RINCON_D", "RINCON_E", "RINCON_F", "RINCON_M"}) {
        EXPECT_EQ(topology.room("192.168.1.99", std::string(name)).address, "192.168.1.50") << name;
    }
    // Channel labels, separators and whole entries are not device names. The empty name must not
    // match either, although the map has empty entries.
    for (const char* name : {"", "LF", ":", "RINCON_C:LF", "SW"}) {
        expectNoCoordinator([&] { topology.room("192.168.1.99", std::string(name)); }, "192.168.1.99");
    }
}

TEST(SonosTopology, SatellitesAreMembersAndPeers) {
    const auto bar =
        "<ZoneGroupMember UUID=\"RINCON_SB\" Location=\"http://192.168.1.40:1400/xml/d.xml\" "
        "ZoneName=\"TV\" HTSatChanMapSet=\"RINCON_SB:LF,RF;RINCON_SUB:SW;RINCON_RR:RR\">"
        "<Satellite UUID=\"RINCON_SUB\" Location=\"http://192.168.1.41:1400/xml/d.xml\" Invisible=\"1\"/>"
        "</ZoneGroupMember>";
    const SonosTopology topology(zoneGroupState(group("RINCON_SB", bar)));
    // A satellite nested in its member element is stored as a member of the group in its own
    // right, right after the one that contains it.
    ASSERT_EQ(topology.groups()[0].members.size(), 2u);
    EXPECT_EQ(topology.groups()[0].members[1].at("UUID"), "RINCON_SUB");
    const SonosRoom tv{"192.168.1.40", "TV", {"192.168.1.40", "192.168.1.41"}};
    EXPECT_EQ(topology.room("192.168.1.41", std::nullopt), tv);
    EXPECT_EQ(topology.room("192.168.1.42", "RINCON_RR"), tv);
}

TEST(SonosTopology, GroupsThatCannotResolve) {
    // No Coordinator attribute.
    const SonosTopology noCoordinator(zoneGroups("<ZoneGroup>" + member("RINCON_A", "192.168.1.20") + "</ZoneGroup>"));
    EXPECT_EQ(noCoordinator.groups()[0].coordinator, "");
    // The address is that of a listed member, yet without a coordinator there is nothing to stream
    // to, so being found is not enough.
    expectNoCoordinator([&] { noCoordinator.room("192.168.1.20", std::nullopt); }, "192.168.1.20");

    // A member outside every group is ignored.
    const SonosTopology outside(zoneGroups(member("RINCON_A", "192.168.1.20") + group("RINCON_B", "")));
    EXPECT_TRUE(outside.groups()[0].members.empty());
    expectNoCoordinator([&] { outside.room("192.168.1.20", std::nullopt); }, "192.168.1.20");

    // The coordinator is not among the members, or has no IPv4 host.
    const SonosTopology missing(zoneGroups(group("RINCON_Z", member("RINCON_A", "192.168.1.20"))));
    expectNoCoordinator([&] { missing.room("192.168.1.20", std::nullopt); }, "192.168.1.20");
    // The member asked for has a usable address, but the coordinator has only a host name. The
    // lookup fails instead of falling back to the member itself.
    const SonosTopology named(
        zoneGroups(group("RINCON_Z", member("RINCON_Z", "speaker.local") + member("RINCON_A", "192.168.1.20"))));
    expectNoCoordinator([&] { named.room("192.168.1.20", std::nullopt); }, "192.168.1.20");
    const SonosTopology noLocation(
        zoneGroups(group("RINCON_Z", "<ZoneGroupMember UUID=\"RINCON_Z\" Location=\"not a url\"/>" +
                                         member("RINCON_A", "192.168.1.20"))));
    expectNoCoordinator([&] { noLocation.room("192.168.1.20", std::nullopt); }, "192.168.1.20");
    // 020 would be read as octal 16: another host than the one written.
    const SonosTopology octal(
        zoneGroups(group("RINCON_Z", member("RINCON_Z", "192.168.1.020") + member("RINCON_A", "192.168.1.20"))));
    expectNoCoordinator([&] { octal.room("192.168.1.20", std::nullopt); }, "192.168.1.20");

    expectNoCoordinator([&] { SonosTopology(zoneGroups(kitchen)).room("192.168.1.2", std::nullopt); }, "192.168.1.2");
}

TEST(SonosTopology, FirstGroupWinsAndNamelessCoordinatorIsNamedByItsAddress) {
    const SonosTopology topology(
        zoneGroups(group("RINCON_A", member("RINCON_A", "192.168.1.20") + member("RINCON_C", "192.168.1.7")) +
                   group("RINCON_B", member("RINCON_B", "192.168.1.21") + member("RINCON_C", "192.168.1.7"))));
    // RINCON_C is in both groups, and the first one in the text decides. Its coordinator has no
    // ZoneName, so the address serves as the name.
    EXPECT_EQ(topology.room("192.168.1.7", std::nullopt),
              (SonosRoom{"192.168.1.20", "192.168.1.20", {"192.168.1.20", "192.168.1.7"}}));
    const SonosTopology emptyName(zoneGroups(group("RINCON_A", member("RINCON_A", "192.168.1.20", "ZoneName=\"\""))));
    // Only a missing ZoneName is replaced by the address; one that is present but empty stays
    // empty.
    EXPECT_EQ(emptyName.room("192.168.1.20", std::nullopt).name, "");
}

TEST(SonosTopology, AnOpenGroupIsDroppedByTheNextAndNestingKeepsTheInner) {
    const SonosTopology topology(zoneGroups("<ZoneGroup Coordinator=\"RINCON_A\">" +
                                            member("RINCON_A", "192.168.1.20") +
                                            group("RINCON_B", member("RINCON_B", "192.168.1.21")) + "</ZoneGroup>"));
    ASSERT_EQ(topology.groups().size(), 1u);
    EXPECT_EQ(topology.groups()[0].coordinator, "RINCON_B");
    expectNoCoordinator([&] { topology.room("192.168.1.20", std::nullopt); }, "192.168.1.20");
}

TEST(SonosTopology, MalformedTextFails) {
    // Besides empty, unclosed, wrongly nested and plain text, a document type declaration is
    // refused as well, even though the rest of that document is well formed.
    for (const std::string xml : {"", "<ZoneGroups>", "<ZoneGroups><ZoneGroup></ZoneGroups>", "plain",
                                  "<!DOCTYPE z [<!ENTITY a \"b\">]><ZoneGroups/>"}) {
        try {
            SonosTopology topology(xml);
            ADD_FAILURE() << xml;
        } catch (const SonosError& e) {
            EXPECT_EQ(e.failure().kind, ErrorKind::invalidTopology);
        }
    }
}

// The rooms as the speakers' own app lists them: a pair, a home theatre whose rear speakers sit
// in it without being in its channel map, a room grouped with a pair, three rooms grouped under
// the middle one, and a nameless speaker; bridges, invisible members and rooms of groups that
// cannot be streamed to are no rows.
TEST(SonosTopology, HouseholdRoomsAreRoomsWithTheirDevicesFoldedIn) {
    const auto pairMap = "ChannelMapSet=\"RINCON_L:LF,LF;RINCON_R:RF,RF\" ZoneName=\"Wohnzimmer\"";
    const auto theatre =
        "<ZoneGroupMember UUID=\"RINCON_SB\" Location=\"http://192.168.1.40:1400/xml/d.xml\" ZoneName=\"Kino\" "
        "HTSatChanMapSet=\"RINCON_SB:LF,RF;RINCON_SUB:SW\">"
        "<Satellite UUID=\"RINCON_SUB\" Location=\"http://192.168.1.41:1400/xml/d.xml\" Invisible=\"1\"/>"
        "<Satellite UUID=\"RINCON_LR\" Location=\"http://192.168.1.42:1400/xml/d.xml\" Invisible=\"1\"/>"
        "<Satellite UUID=\"RINCON_RR\" Location=\"http://192.168.1.43:1400/xml/d.xml\" Invisible=\"1\"/>"
        "</ZoneGroupMember>";
    // RINCON_HIDDEN appears only in this map and has no member element. It still counts as a
    // device of the room, which is why Bad has two.
    const auto bathPair = "ZoneName=\"Bad\" ChannelMapSet=\"RINCON_H:LF,LF;RINCON_HIDDEN:RF,RF\"";
    const SonosTopology topology(zoneGroupState(
        group("RINCON_L", member("RINCON_L", "192.168.1.30", pairMap) +
                              member("RINCON_R", "192.168.1.31", std::string(pairMap) + " Invisible=\"1\"")) +
        group("RINCON_SB", theatre) +
        group("RINCON_O",
              member("RINCON_O", "192.168.1.51", "ZoneName=\"Büro\"") + member("RINCON_H", "192.168.1.50", bathPair)) +
        group("RINCON_F", member("RINCON_K", "192.168.1.55", "ZoneName=\"Küche\"") +
                              member("RINCON_F", "192.168.1.56", "ZoneName=\"Flur\"") +
                              member("RINCON_E", "192.168.1.57", "ZoneName=\"Esszimmer\"") +
                              member("RINCON_Q", "speaker.local", "ZoneName=\"Dach\"")) +
        group("RINCON_N", member("RINCON_N", "192.168.1.60")) +
        // No rooms: bridges, a group whose coordinator is not listed, one whose coordinator has a
        // host name, one without Coordinator attribute, and a repeat.
        group("RINCON_BR", member("RINCON_BR", "192.168.1.70", "Invisible=\"1\" IsZoneBridge=\"1\"")) +
        group("RINCON_BO", member("RINCON_BO", "192.168.1.73", "IsZoneBridge=\"1\" ZoneName=\"Boost\"")) +
        group("RINCON_GONE", member("RINCON_X", "192.168.1.71", "ZoneName=\"Keller\"")) +
        group("RINCON_NAMED", member("RINCON_NAMED", "speaker.local") + member("RINCON_Z", "192.168.1.74")) +
        "<ZoneGroup>" + member("RINCON_Y", "192.168.1.72") + "</ZoneGroup>" +
        group("RINCON_N", member("RINCON_N", "192.168.1.61"))));

    // Rows follow the order of the text. Kino counts 4: RINCON_SB, RINCON_SUB, which is in both
    // the map and the satellites but counted once, and two satellites that the map lacks. The
    // grouped names start with the coordinator's, so Esszimmer has Flur before Küche. Dach has no
    // IPv4 address and appears neither as a row nor as a grouped name, and the repeated RINCON_N
    // keeps its first address.
    const std::vector<HouseholdRoom> expected = {
        {"RINCON_L", "192.168.1.30", "Wohnzimmer", 2, {}},
        {"RINCON_SB", "192.168.1.40", "Kino", 4, {}},
        {"RINCON_O", "192.168.1.51", "Büro", 1, {"Bad"}},
        {"RINCON_H", "192.168.1.50", "Bad", 2, {"Büro"}},
        {"RINCON_K", "192.168.1.55", "Küche", 1, {"Flur", "Esszimmer"}},
        {"RINCON_F", "192.168.1.56", "Flur", 1, {"Küche", "Esszimmer"}},
        {"RINCON_E", "192.168.1.57", "Esszimmer", 1, {"Flur", "Küche"}},
        {"RINCON_N", "192.168.1.60", "192.168.1.60", 1, {}},
    };
    EXPECT_EQ(topology.householdRooms(), expected);
    // Choosing the grouped bath resolves to its group's coordinator.
    EXPECT_EQ(topology.room("192.168.1.50", std::nullopt).address, "192.168.1.51");

    // A device can be listed without having a row: hidden and invisible speakers, satellites,
    // bridges and members of a group without coordinator all count.
    for (const char* listed : {"RINCON_R", "RINCON_SUB", "RINCON_HIDDEN", "RINCON_K", "RINCON_BR", "RINCON_Y"}) {
        EXPECT_TRUE(topology.lists(listed)) << listed;
    }
    // Being named as a coordinator alone does not make RINCON_GONE listed. Names are compared
    // whole, so the prefix RINCON fails, and so do the empty name and a channel label.
    for (const char* unknown : {"RINCON_GONE", "RINCON", "", "LF"}) {
        EXPECT_FALSE(topology.lists(unknown)) << unknown;
    }
}
