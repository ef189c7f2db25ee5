// The speaker search against SSDP responders and fake speakers. The multicast suites run in a
// network namespace of their own with one veth interface (10.77.0.1) and multicast on
// loopback; the loopback suite sends only to 127.0.0.1.
#include "protocol/SsdpMessage.hpp"
#include "session/Bridge.hpp"
#include "session/SpeakerSearch.hpp"
#include "tests/session/SsdpResponder.hpp"
#include "tests/support/FakeSpeaker.hpp"
#include "tests/support/PrivateNetwork.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <ostream>
#include <thread>

using namespace kelmora;
using namespace std::chrono_literals;

namespace kelmora {
// GoogleTest finds this through the argument's namespace, so it has to stay in kelmora; failed
// comparisons of room lists then print readable rooms.
void PrintTo(const HouseholdRoom& room, std::ostream* out) {
    *out << room.name << " (" << room.coordinator << " at " << room.address << ", " << room.members << ")";
}
}  // namespace kelmora

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kGroup = "239.255.255.250";
// Must stay the address that kNetwork gives to kelsd0; responders join the group on it and
// announcements are sent from it.
constexpr const char* kInterface = "10.77.0.1";

// The order counts: the pair must exist before it gets an address, and kelsd0 must be up before a
// route can use it. Both ends are brought up because a veth has no carrier while its peer is down.
// The last entry sends multicast through kelsd0, as there is no default route to carry it.
const std::vector<std::vector<std::string>> kNetwork = {
    {"link", "set", "lo", "up"},
    {"link", "set", "lo", "multicast", "on"},
    {"link", "add", "kelsd0", "type", "veth", "peer", "name", "kelsd1"},
    {"addr", "add", "10.77.0.1/24", "dev", "kelsd0"},
    {"link", "set", "kelsd0", "up"},
    {"link", "set", "kelsd1", "up"},
    {"route", "add", "224.0.0.0/4", "dev", "kelsd0"},
};

// --- What speakers send ---------------------------------------------------------------------

std::string usnOf(const std::string& device) {
    return "uuid:" + device + "::urn:schemas-upnp-org:device:ZonePlayer:1";
}

// An answer as speakers write it: upper-case names and headers nobody here reads.
std::string answerOf(const FakeSpeaker& speaker, const std::string& device) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\nLOCATION: " + speaker.location() +
           "\r\nSERVER: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS23)\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
           "USN: " +
           usnOf(device) +
           "\r\nX-RINCON-HOUSEHOLD: Sonos_a1B2c3D4e5F6g7H8\r\nX-RINCON-BOOTSEQ: 86\r\n"
           "BOOTID.UPNP.ORG: 86\r\nX-RINCON-WIFIMODE: 0\r\n\r\n";
}

// The same in the other spelling some firmware uses, with the headers in another order.
std::string mixedCaseAnswerOf(const FakeSpeaker& speaker, const std::string& device) {
    // Besides the spelling, the spacing varies: no space after "st:" and two after "Location:", so
    // the parser has to accept both.
    return "HTTP/1.1 200 OK\r\nCache-Control: max-age = 1800\r\nExt: \r\nUsn: " + usnOf(device) +
           "\r\nst:urn:schemas-upnp-org:device:ZonePlayer:1\r\nLocation:  " + speaker.location() +
           "\r\nServer: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS9)\r\nX-Rincon-Household: Sonos_a1B2c3D4e5F6g7H8\r\n\r\n";
}

// `nts` decides the effect: "ssdp:alive" offers the speaker, "ssdp:byebye" withdraws it.
std::string announcementOf(const FakeSpeaker& speaker, const std::string& device, const std::string& nts) {
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age = 1800\r\nLOCATION: " +
           speaker.location() + "\r\nNT: urn:schemas-upnp-org:device:ZonePlayer:1\r\nNTS: " + nts +
           "\r\nSERVER: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS23)\r\nUSN: " + usnOf(device) + "\r\n\r\n";
}

// A responder on the SSDP group, as every speaker of the private network has one.
std::unique_ptr<SsdpResponder> respond(std::vector<std::string> answers) {
    // The answers are captured by value, since the responder calls this after the argument is
    // gone; each search gets the same list.
    return std::make_unique<SsdpResponder>(kGroup, 1900, std::vector<std::string>{kInterface},
                                           [answers](const std::string&) { return answers; });
}

// --- Topologies -------------------------------------------------------------------------------

std::string member(const std::string& element, const std::string& device, const std::string& location,
                   const std::string& attributes, const std::string& inside = "") {
    // With `inside` empty the element closes itself; otherwise it wraps that text, which is how
    // satellites are nested in their home theatre's member. `attributes` goes in unescaped, so it
    // must be well-formed already.
    return "<" + element + " UUID=\"" + device + "\" Location=\"" + location + "\" " + attributes +
           (inside.empty() ? "/>" : ">" + inside + "</" + element + ">");
}

std::string group(const std::string& coordinator, const std::string& members) {
    return "<ZoneGroup Coordinator=\"" + coordinator + "\" ID=\"" + coordinator + ":4\">" + members + "</ZoneGroup>";
}

std::string zoneGroupState(const std::string& groups) {
    return "<ZoneGroupState><ZoneGroups>" + groups + "</ZoneGroups><VanishedDevices/></ZoneGroupState>";
}

// The device is its own coordinator and sole member, which the search should list as a room with
// one member.
std::string singleRoom(const FakeSpeaker& speaker, const std::string& device, const std::string& name) {
    return zoneGroupState(
        group(device, member("ZoneGroupMember", device, speaker.location(), "ZoneName=\"" + name + "\"")));
}

// --- Observing the search ------------------------------------------------------------------

// UDP sockets open in the calling thread's network namespace.
std::size_t udpSockets() {
    // thread-self rather than self: namespaces belong to threads, and /proc/self would show the
    // network of the process's main thread.
    std::ifstream table("/proc/thread-self/net/udp");
    std::size_t lines = 0;
    for (std::string line; std::getline(table, line);)
        ++lines;
    // The first line is the table's heading. A file that cannot be read counts as no sockets.
    return lines > 0 ? lines - 1 : 0;
}

bool waitFor(TestLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return loop.runUntil(done, limit);
}

// For what other threads do without telling the loop.
bool soon(const std::function<bool()>& done) {
    // Sleeps without running the loop, for at most 200 × 10 ms = 2 s, so it suits conditions that
    // need no task of the loop. The condition is checked once more at the end.
    for (int tries = 0; tries < 200 && !done(); ++tries)
        std::this_thread::sleep_for(10ms);
    return done();
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// A household with a stereo pair and a home theatre and a second household with one speaker,
// besides a speaker whose topology never comes and a responder that sends nothing usable.
TEST(SpeakerSearch, ListsRoomsNotBoxes) {
    // The body is a lambda because inPrivateNetwork has to run it inside the namespace. A failing
    // ASSERT therefore leaves just the lambda.
    const auto test = [] {
        // Responders and speakers answer over sockets in real time, so a virtual clock could end
        // the search before their answers arrive.
        TestLoop loop(TestLoop::ClockKind::Real);
        FakeSpeaker left, right, bar, sub, kitchen, silent, oversized;
        // Both speakers of the pair carry the same map and name, and the right one is marked
        // invisible as well; together they should come out as one room with two members.
        const auto pairMap = "ChannelMapSet=\"RINCON_L:LF,LF;RINCON_R:RF,RF\" ZoneName=\"Wohnzimmer\"";
        const auto theatreMap =
            "ZoneName=\"Kino\" HTSatChanMapSet=\"RINCON_BAR:LF,RF;RINCON_SUB:SW;RINCON_LR:LR;RINCON_RR:RR\"";
        const auto household = zoneGroupState(
            group("RINCON_L", member("ZoneGroupMember", "RINCON_L", left.location(), pairMap) +
                                  member("ZoneGroupMember", "RINCON_R", right.location(),
                                         std::string(pairMap) + " Invisible=\"1\"")) +
            group("RINCON_BAR",
                  member("ZoneGroupMember", "RINCON_BAR", bar.location(), theatreMap,
                         member("Satellite", "RINCON_SUB", sub.location(), "Invisible=\"1\"") +
                             // Rear speakers that never answer: nothing listens at their addresses.
                             member("Satellite", "RINCON_LR", "http://127.0.0.3:1400/xml/device_description.xml",
                                    "Invisible=\"1\"") +
                             member("Satellite", "RINCON_RR", "http://127.0.0.4:1400/xml/device_description.xml",
                                    "Invisible=\"1\""))));
        // Each box describes the whole household, so the result does not depend on which of them
        // is asked first.
        for (auto* speaker : {&left, &right, &bar, &sub})
            speaker->setTopology(household);
        kitchen.setTopology(singleRoom(kitchen, "RINCON_K", "Küche"));
        // The topology is set but never delivered, so a room called Keller would mean the search
        // had invented an answer.
        silent.setTopology(singleRoom(silent, "RINCON_S", "Keller"));
        silent.react("GetZoneGroupState", FakeSpeaker::Reaction::silence());
        oversized.setTopology(singleRoom(oversized, "RINCON_G", "Garage"));

        std::string tooLong = answerOf(oversized, "RINCON_G");
        // Inserted before the final blank line, so the padding is one more header of a message
        // that is otherwise valid. Its size is then the sole reason to drop it.
        tooLong.insert(tooLong.size() - 2, "X-PAD: " + std::string(SsdpMessage::maxSize, 'p') + "\r\n");
        std::vector<std::unique_ptr<SsdpResponder>> responders;
        responders.push_back(respond({answerOf(left, "RINCON_L")}));
        responders.push_back(respond({mixedCaseAnswerOf(right, "RINCON_R")}));
        responders.push_back(respond({answerOf(bar, "RINCON_BAR")}));
        responders.push_back(respond({mixedCaseAnswerOf(sub, "RINCON_SUB")}));
        responders.push_back(respond({answerOf(kitchen, "RINCON_K")}));
        responders.push_back(respond({answerOf(silent, "RINCON_S")}));
        // The length 13 is given because the bytes contain a NUL. After them come an answer whose
        // LOCATION lacks the colon and one whose location names a host instead of an IPv4 address.
        responders.push_back(respond({tooLong, std::string("\x16\x03\x01\x00\xff garbage", 13),
                                      "HTTP/1.1 200 OK\r\nLOCATION http://127.0.0.1:1400/\r\n\r\n",
                                      "HTTP/1.1 200 OK\r\nLOCATION: http://speaker.local:1400/x.xml\r\n"
                                      "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\nUSN: uuid:RINCON_Q\r\n\r\n"}));
        // Taken after the responders have opened their sockets, so the later comparisons count
        // just those of the search.
        const auto socketsBefore = udpSockets();

        const auto started = Clock::now();
        auto search = SpeakerSearch::start(loop);
        std::vector<bool> seenSearching;
        const auto token = search->observe([&] { seenSearching.push_back(search->searching()); });
        EXPECT_TRUE(search->searching());
        ASSERT_TRUE(waitFor(
            loop, [&] { return !search->searching(); }, 10s));
        const auto ended = Clock::now();
        // The search lasts three seconds; the lower bound leaves 0.1 s for timer tolerance.
        EXPECT_GE(secondsBetween(started, ended), 2.9);
        EXPECT_LE(secondsBetween(started, ended), 4.0);  // the silent speaker did not hold it up

        // The order is part of the comparison. Kino counts 4 although two of its satellites never
        // answer, so the number comes from the topology and not from the answers. The addresses
        // are those of the coordinators.
        const std::vector<HouseholdRoom> expected = {
            {"RINCON_BAR", bar.address(), "Kino", 4},
            {"RINCON_K", kitchen.address(), "Küche", 1},
            {"RINCON_L", left.address(), "Wohnzimmer", 2},
        };
        EXPECT_EQ(search->rooms(), expected);
        ASSERT_FALSE(seenSearching.empty());
        EXPECT_FALSE(seenSearching.back());

        // Three searches from the one interface, a second apart.
        const auto request = SsdpMessage::search("239.255.255.250:1900", SsdpMessage::zonePlayer, 1);
        for (const auto& responder : responders) {
            const auto searches = responder->searches();
            // An ASSERT, because the indexing below needs three entries.
            ASSERT_EQ(searches.size(), 3u);
            for (const auto& each : searches)
                EXPECT_EQ(each.request, request);
            EXPECT_NEAR(secondsBetween(searches[0].arrival, searches[1].arrival), 1.0, 0.4);
            EXPECT_NEAR(secondsBetween(searches[0].arrival, searches[2].arrival), 2.0, 0.4);
        }
        // Each speaker is asked at most once however often it answers; the silent one was asked.
        for (auto* speaker : {&left, &right, &bar, &sub, &kitchen, &silent}) {
            // Zero is allowed too: a box whose household is already known through another one need
            // not be asked.
            EXPECT_LE(speaker->requests("GetZoneGroupState").size(), 1u) << speaker->address();
        }
        EXPECT_EQ(silent.requests("GetZoneGroupState").size(), 1u);
        // The padded answer was dropped before its location was used, so no request ever reached
        // this speaker.
        EXPECT_TRUE(oversized.requests().empty());
        // When it ends, the search closes the socket it sent from on its queue; the announcement
        // listener goes with the search.
        EXPECT_TRUE(soon([&] { return udpSockets() == socketsBefore + 1; })) << udpSockets() << " UDP sockets";
        search.reset();
        // Compared at once, without soon(): the destructor must have closed the listener by the
        // time it returns.
        EXPECT_EQ(udpSockets(), socketsBefore);
    };
    // Where the private network cannot be set up, the test is skipped with the reason instead of
    // failing.
    if (const auto problem = inPrivateNetwork(kNetwork, test)) GTEST_SKIP() << *problem;
}

TEST(SpeakerSearch, AnnouncementsAddAndRemoveRoomsDuringAndAfterTheSearch) {
    const auto test = [] {
        TestLoop loop(TestLoop::ClockKind::Real);
        FakeSpeaker kitchen;
        kitchen.setTopology(singleRoom(kitchen, "RINCON_K", "Küche"));
        const std::vector<HouseholdRoom> kitchenRoom = {{"RINCON_K", kitchen.address(), "Küche", 1}};
        const auto socketsBefore = udpSockets();

        auto search = SpeakerSearch::start(loop);
        // Announced until the search shows it heard: its listener may not have joined yet.
        const auto announceUntil = [&](const std::string& nts, const std::function<bool()>& heard) {
            // At most 20 rounds of 100 ms, 2 s in all; runUntil returns early once the
            // announcement shows.
            for (int tries = 0; tries < 20 && !heard(); ++tries) {
                SsdpResponder::announce(announcementOf(kitchen, "RINCON_K", nts), kGroup, 1900, kInterface);
                loop.runUntil(heard, 100ms);
            }
            return heard();
        };
        // No responder exists in this test, so the room can have come from nothing but the
        // announcement.
        ASSERT_TRUE(announceUntil("ssdp:alive", [&] { return search->rooms() == kitchenRoom; }));
        ASSERT_TRUE(announceUntil("ssdp:byebye", [&] { return search->rooms().empty(); }));
        // Adding and removing both happened while the search was still running; the next step
        // repeats the adding after its end.
        EXPECT_TRUE(search->searching());
        // The list stays open after the search: the speaker is switched on again.
        ASSERT_TRUE(waitFor(
            loop, [&] { return !search->searching(); }, 10s));
        ASSERT_TRUE(announceUntil("ssdp:alive", [&] { return search->rooms() == kitchenRoom; }));
        EXPECT_EQ(kitchen.requests("GetZoneGroupState").size(), 1u);  // its household was known

        // Destroyed while it listens, it has closed its sockets when it is gone.
        EXPECT_GT(udpSockets(), socketsBefore);
        search.reset();
        EXPECT_EQ(udpSockets(), socketsBefore);
    };
    if (const auto problem = inPrivateNetwork(kNetwork, test)) GTEST_SKIP() << *problem;
}

TEST(SpeakerSearch, AFloodOfAnswersIsCut) {
    const auto test = [] {
        TestLoop loop(TestLoop::ClockKind::Real);
        FakeSpeaker hall;
        hall.setTopology(singleRoom(hall, "RINCON_F", "Flur"));
        // Atomic because the responder's callback writes it while the test reads it. It keeps
        // counting across searches, so no device name is used twice and none can be dropped as a
        // repeat.
        std::atomic<int> sent{0};
        // Every answer names another device, which the hall's household does not list.
        SsdpResponder flood(kGroup, 1900, {kInterface}, [&](const std::string&) {
            std::vector<std::string> answers;
            for (int i = 0; i < 1000; ++i)
                answers.push_back(answerOf(hall, "RINCON_FLOOD" + std::to_string(sent++)));
            return answers;
        });

        const auto started = Clock::now();
        auto search = SpeakerSearch::start(loop);
        ASSERT_TRUE(waitFor(
            loop, [&] { return !search->searching(); }, 10s));
        EXPECT_LE(secondsBetween(started, Clock::now()), 4.0);
        // The invented devices add neither rooms nor members: the hall's topology lists RINCON_F
        // alone, and that decides.
        EXPECT_EQ(search->rooms(), (std::vector<HouseholdRoom>{{"RINCON_F", hall.address(), "Flur", 1}}));
        const auto asked = hall.requests("GetZoneGroupState").size();
        EXPECT_GE(asked, 1u);
        EXPECT_LE(asked, std::size_t(SpeakerSearch::maxAnswers));
        // Makes sure the flood really went past the limit; with fewer answers sent, the upper
        // bound above would hold without any cut.
        EXPECT_GT(sent.load(), SpeakerSearch::maxAnswers);
    };
    if (const auto problem = inPrivateNetwork(kNetwork, test)) GTEST_SKIP() << *problem;
}

// The way tests of the views search: only where the network tells, here a responder on loopback.
TEST(SpeakerSearch, SendsOnlyWhereItsNetworkSaysAndStopsAndRestarts) {
    TestLoop loop(TestLoop::ClockKind::Real);
    FakeSpeaker kitchen;
    kitchen.setTopology(singleRoom(kitchen, "RINCON_K", "Küche"));
    // Port 0 lets the system choose a free one, which responder.port() then reports for the
    // network below.
    SsdpResponder responder("127.0.0.1", 0, {}, [&](const std::string&) {
        return std::vector<std::string>{mixedCaseAnswerOf(kitchen, "RINCON_K")};
    });
    const SearchNetwork loopback{[] { return std::vector<std::string>{"127.0.0.1"}; }, "127.0.0.1", responder.port()};
    const std::vector<HouseholdRoom> kitchenRoom = {{"RINCON_K", kitchen.address(), "Küche", 1}};

    auto search = SpeakerSearch::start(loop, loopback);
    ASSERT_TRUE(waitFor(loop, [&] { return search->rooms() == kitchenRoom; }));
    // The host named in the request is the configured destination with its port, not the multicast
    // group.
    EXPECT_EQ(responder.searches().at(0).request,
              SsdpMessage::search("127.0.0.1:" + std::to_string(responder.port()), SsdpMessage::zonePlayer, 1));
    search->stop();
    EXPECT_FALSE(search->searching());
    // Stopping ends the sending but keeps the rooms found so far.
    EXPECT_EQ(search->rooms(), kitchenRoom);
    const auto heard = responder.searches().size();
    // Longer than the second between two searches, so a repeat that was still scheduled would show
    // up in the count.
    loop.runFor(1500ms);
    EXPECT_EQ(responder.searches().size(), heard);  // nothing more was sent

    search->restart();
    EXPECT_TRUE(search->searching());
    // Restarting empties the list at once, before any new answer, so the wait that follows cannot
    // be met by the old entry.
    EXPECT_TRUE(search->rooms().empty());
    ASSERT_TRUE(waitFor(loop, [&] { return search->rooms() == kitchenRoom; }));
    EXPECT_GT(responder.searches().size(), heard);
    // One request for each run: restarting also forgets the known household, unlike an
    // announcement within the same search, which asks no second time.
    EXPECT_EQ(kitchen.requests("GetZoneGroupState").size(), 2u);
}

TEST(SpeakerSearch, WithoutInterfacesTheControllersSearchEndsEmptyAfterThreeSeconds) {
    TestLoop loop;
    auto environment = Bridge::systemEnvironment();
    // Replaces the system's interfaces with none, so there is nowhere to send from and the search
    // can end through its time limit alone.
    environment.searchNetwork.interfaces = [] { return std::vector<std::string>(); };
    const auto bridge = Bridge::create(loop, environment);

    const auto search = bridge->searchSpeakers();
    int changes = 0;
    const auto token = search->observe([&] { ++changes; });
    EXPECT_TRUE(search->searching());
    // Brackets the end: still searching at 2.9 s, finished by 3.1 s.
    loop.runFor(2900ms);
    EXPECT_TRUE(search->searching());
    loop.runFor(200ms);
    EXPECT_FALSE(search->searching());
    EXPECT_TRUE(search->rooms().empty());
    // The single notification is the end of the search; an empty result causes no further one.
    EXPECT_EQ(changes, 1);
}
