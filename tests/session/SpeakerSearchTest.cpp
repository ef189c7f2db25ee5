// The speaker search against SSDP responders and fake speakers. The multicast suites run in a
// network namespace of their own: one veth interface (10.77.0.1/24, the search's) whose
// further addresses 10.77.0.10 … 10.77.0.29 are the speakers', each answering and announcing
// from its own address as speakers do, and a second network (10.88.0.1/24, with 10.88.0.5)
// that the search does not use. The loopback suite sends only to 127.0.0.1.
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
void PrintTo(const HouseholdRoom& room, std::ostream* out) {
    *out << room.name << " (" << room.device << " at " << room.address << ", " << room.members << ")";
    for (const auto& name : room.groupedWith)
        *out << " with " << name;
}
}  // namespace kelmora

namespace {

using Clock = std::chrono::steady_clock;
using Reply = SsdpResponder::Reply;

constexpr const char* kGroup = "239.255.255.250";
constexpr const char* kInterface = "10.77.0.1";
constexpr const char* kOtherNetwork = "10.88.0.5";

// The search sends from the one interface; the speakers' addresses are this machine's too.
SearchNetwork searchNetwork() {
    return SearchNetwork{[] { return std::vector<std::string>{kInterface}; }};
}

std::string speakerAddress(int host) {
    return "10.77.0." + std::to_string(host);
}

std::vector<std::vector<std::string>> privateNetwork() {
    std::vector<std::vector<std::string>> commands = {
        {"link", "set", "lo", "up"},
        {"link", "set", "lo", "multicast", "on"},
        {"link", "add", "kelsd0", "type", "veth", "peer", "name", "kelsd1"},
        {"addr", "add", "10.77.0.1/24", "dev", "kelsd0"},
        {"link", "set", "kelsd0", "up"},
        {"link", "set", "kelsd1", "up"},
        {"route", "add", "224.0.0.0/4", "dev", "kelsd0"},
        {"link", "add", "kelsd2", "type", "veth", "peer", "name", "kelsd3"},
        {"addr", "add", "10.88.0.1/24", "dev", "kelsd2"},
        {"addr", "add", std::string(kOtherNetwork) + "/24", "dev", "kelsd2"},
        {"link", "set", "kelsd2", "up"},
        {"link", "set", "kelsd3", "up"},
    };
    for (int host = 10; host < 30; ++host)
        commands.push_back({"addr", "add", speakerAddress(host) + "/24", "dev", "kelsd0"});
    return commands;
}

// --- What speakers send ---------------------------------------------------------------------

std::string usnOf(const std::string& device) {
    return "uuid:" + device + "::urn:schemas-upnp-org:device:ZonePlayer:1";
}

std::string locationOf(const std::string& address) {
    return "http://" + address + ":1400/xml/device_description.xml";
}

// An answer as speakers write it: upper-case names and headers nobody here reads.
std::string answerOf(const std::string& address, const std::string& device) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\nLOCATION: " + locationOf(address) +
           "\r\nSERVER: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS23)\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
           "USN: " +
           usnOf(device) +
           "\r\nX-RINCON-HOUSEHOLD: Sonos_a1B2c3D4e5F6g7H8\r\nX-RINCON-BOOTSEQ: 86\r\n"
           "BOOTID.UPNP.ORG: 86\r\nX-RINCON-WIFIMODE: 0\r\n\r\n";
}

// The same in the other spelling some firmware uses, with the headers in another order.
std::string mixedCaseAnswerOf(const std::string& address, const std::string& device) {
    return "HTTP/1.1 200 OK\r\nCache-Control: max-age = 1800\r\nExt: \r\nUsn: " + usnOf(device) +
           "\r\nst:urn:schemas-upnp-org:device:ZonePlayer:1\r\nLocation:  " + locationOf(address) +
           "\r\nServer: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS9)\r\nX-Rincon-Household: Sonos_a1B2c3D4e5F6g7H8\r\n\r\n";
}

// A speaker's announcement of the ZonePlayer device type, or of another of its types.
std::string announcementOf(const std::string& address, const std::string& device, const std::string& nts,
                           const std::string& type = "urn:schemas-upnp-org:device:ZonePlayer:1") {
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age = 1800\r\nLOCATION: " +
           locationOf(address) + "\r\nNT: " + type + "\r\nNTS: " + nts +
           "\r\nSERVER: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS23)\r\nUSN: uuid:" + device + "::" + type + "\r\n\r\n";
}

// A speaker's answer, sent from its own address.
Reply replyOf(const FakeSpeaker& speaker, const std::string& device) {
    return {answerOf(speaker.address(), device), speaker.address()};
}

// A responder on the SSDP group, as every speaker of the private network has one.
std::unique_ptr<SsdpResponder> respond(std::vector<Reply> replies) {
    return std::make_unique<SsdpResponder>(kGroup, 1900, std::vector<std::string>{kInterface},
                                           [replies](const std::string&) { return replies; });
}

// Announced from `from`, out of the search's interface.
void announce(const std::string& datagram, const std::string& from) {
    SsdpResponder::announce(datagram, kGroup, 1900, kInterface, from);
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

std::size_t topologyRequests(const FakeSpeaker& speaker) {
    return speaker.requests("GetZoneGroupState").size();
}

}  // namespace

// A household with a stereo pair, a home theatre and a room grouped with another, and a second
// household with one speaker, besides a speaker whose topology never comes and a responder that
// sends nothing usable.
TEST(SpeakerSearch, ListsRoomsNotGroupsOrBoxes) {
    const auto test = [] {
        TestLoop loop(TestLoop::ClockKind::Real);
        FakeSpeaker left(speakerAddress(10)), right(speakerAddress(11)), bar(speakerAddress(12)),
            sub(speakerAddress(13)), office(speakerAddress(14)), bath(speakerAddress(15)), kitchen(speakerAddress(16)),
            silent(speakerAddress(17)), oversized(speakerAddress(18));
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
                             member("Satellite", "RINCON_LR", locationOf(speakerAddress(28)), "Invisible=\"1\"") +
                             member("Satellite", "RINCON_RR", locationOf(speakerAddress(29)), "Invisible=\"1\""))) +
            group("RINCON_O", member("ZoneGroupMember", "RINCON_O", office.location(), "ZoneName=\"Büro\"") +
                                  member("ZoneGroupMember", "RINCON_B", bath.location(), "ZoneName=\"Bad\"")));
        for (auto* speaker : {&left, &right, &bar, &sub, &office, &bath})
            speaker->setTopology(household);
        kitchen.setTopology(singleRoom(kitchen, "RINCON_K", "Küche"));
        silent.setTopology(singleRoom(silent, "RINCON_S", "Keller"));
        silent.react("GetZoneGroupState", FakeSpeaker::Reaction::silence());
        oversized.setTopology(singleRoom(oversized, "RINCON_G", "Garage"));

        std::string tooLong = answerOf(oversized.address(), "RINCON_G");
        tooLong.insert(tooLong.size() - 2, "X-PAD: " + std::string(SsdpMessage::maxSize, 'p') + "\r\n");
        std::vector<std::unique_ptr<SsdpResponder>> responders;
        responders.push_back(respond({replyOf(left, "RINCON_L")}));
        responders.push_back(respond({{mixedCaseAnswerOf(right.address(), "RINCON_R"), right.address()}}));
        responders.push_back(respond({replyOf(bar, "RINCON_BAR")}));
        responders.push_back(respond({{mixedCaseAnswerOf(sub.address(), "RINCON_SUB"), sub.address()}}));
        responders.push_back(respond({replyOf(office, "RINCON_O")}));
        responders.push_back(respond({replyOf(bath, "RINCON_B")}));
        responders.push_back(respond({replyOf(kitchen, "RINCON_K")}));
        responders.push_back(respond({replyOf(silent, "RINCON_S")}));
        responders.push_back(
            respond({{tooLong, oversized.address()},
                     {std::string("\x16\x03\x01\x00\xff garbage", 13), oversized.address()},
                     {"HTTP/1.1 200 OK\r\nLOCATION http://127.0.0.1:1400/\r\n\r\n", oversized.address()},
                     {"HTTP/1.1 200 OK\r\nLOCATION: http://speaker.local:1400/x.xml\r\n"
                      "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\nUSN: uuid:RINCON_Q\r\n\r\n",
                      oversized.address()}}));
        const auto socketsBefore = udpSockets();

        const auto started = Clock::now();
        auto search = SpeakerSearch::start(loop, searchNetwork());
        std::vector<bool> seenSearching;
        const auto token = search->observe([&] { seenSearching.push_back(search->searching()); });
        EXPECT_TRUE(search->searching());
        ASSERT_TRUE(waitFor(
            loop, [&] { return !search->searching(); }, 10s));
        const auto ended = Clock::now();
        EXPECT_GE(secondsBetween(started, ended), 2.9);
        EXPECT_LE(secondsBetween(started, ended), 4.0);  // the silent speaker did not hold it up

        const std::vector<HouseholdRoom> expected = {
            {"RINCON_B", bath.address(), "Bad", 1, {"Büro"}},  {"RINCON_O", office.address(), "Büro", 1, {"Bad"}},
            {"RINCON_BAR", bar.address(), "Kino", 4, {}},      {"RINCON_K", kitchen.address(), "Küche", 1, {}},
            {"RINCON_L", left.address(), "Wohnzimmer", 2, {}},
        };
        EXPECT_EQ(search->rooms(), expected);
        ASSERT_FALSE(seenSearching.empty());
        EXPECT_FALSE(seenSearching.back());

        // Three searches from the one interface, a second apart.
        const auto request = SsdpMessage::search("239.255.255.250:1900", SsdpMessage::zonePlayer, 1);
        for (const auto& responder : responders) {
            const auto searches = responder->searches();
            ASSERT_EQ(searches.size(), 3u);
            for (const auto& each : searches)
                EXPECT_EQ(each.request, request);
            EXPECT_NEAR(secondsBetween(searches[0].arrival, searches[1].arrival), 1.0, 0.4);
            EXPECT_NEAR(secondsBetween(searches[0].arrival, searches[2].arrival), 2.0, 0.4);
        }
        // Each speaker is asked at most once however often it answers; the silent one was asked.
        for (auto* speaker : {&left, &right, &bar, &sub, &office, &bath, &kitchen, &silent}) {
            EXPECT_LE(topologyRequests(*speaker), 1u) << speaker->address();
        }
        EXPECT_EQ(topologyRequests(silent), 1u);
        EXPECT_TRUE(oversized.requests().empty());
        // When it ends, the search closes the socket it sent from on its queue; the announcement
        // listener goes with the search.
        EXPECT_TRUE(soon([&] { return udpSockets() == socketsBefore + 1; })) << udpSockets() << " UDP sockets";
        search.reset();
        EXPECT_EQ(udpSockets(), socketsBefore);
    };
    if (const auto problem = inPrivateNetwork(privateNetwork(), test)) GTEST_SKIP() << *problem;
}

TEST(SpeakerSearch, AnnouncementsAddAndRemoveRoomsDuringAndAfterTheSearch) {
    const auto test = [] {
        TestLoop loop(TestLoop::ClockKind::Real);
        FakeSpeaker kitchen(speakerAddress(16));
        kitchen.setTopology(singleRoom(kitchen, "RINCON_K", "Küche"));
        const std::vector<HouseholdRoom> kitchenRoom = {{"RINCON_K", kitchen.address(), "Küche", 1, {}}};
        const auto socketsBefore = udpSockets();

        auto search = SpeakerSearch::start(loop, searchNetwork());
        // Announced until the search shows it heard: its listener may not have joined yet.
        const auto announceUntil = [&](const std::string& nts, const std::function<bool()>& heard) {
            for (int tries = 0; tries < 20 && !heard(); ++tries) {
                announce(announcementOf(kitchen.address(), "RINCON_K", nts), kitchen.address());
                loop.runUntil(heard, 100ms);
            }
            return heard();
        };
        ASSERT_TRUE(announceUntil("ssdp:alive", [&] { return search->rooms() == kitchenRoom; }));
        ASSERT_TRUE(announceUntil("ssdp:byebye", [&] { return search->rooms().empty(); }));
        EXPECT_TRUE(search->searching());
        // The list stays open after the search: the speaker is switched on again.
        ASSERT_TRUE(waitFor(
            loop, [&] { return !search->searching(); }, 10s));
        ASSERT_TRUE(announceUntil("ssdp:alive", [&] { return search->rooms() == kitchenRoom; }));
        EXPECT_EQ(topologyRequests(kitchen), 1u);  // its household was known

        // Destroyed while it listens, it has closed its sockets when it is gone.
        EXPECT_GT(udpSockets(), socketsBefore);
        search.reset();
        EXPECT_EQ(udpSockets(), socketsBefore);
    };
    if (const auto problem = inPrivateNetwork(privateNetwork(), test)) GTEST_SKIP() << *problem;
}

// A household of five devices that keeps announcing all of its device types, sixty rounds as a
// speaker does once a second (here 10 ms apart), is still heard: one device leaving takes its
// room's row; nobody else can make a row go.
TEST(SpeakerSearch, AHouseholdThatKeepsAnnouncingIsStillHeardWhenARoomLeaves) {
    const auto test = [] {
        TestLoop loop(TestLoop::ClockKind::Real);
        FakeSpeaker left(speakerAddress(10)), right(speakerAddress(11)), bar(speakerAddress(12)),
            sub(speakerAddress(13)), kitchen(speakerAddress(16));
        const std::vector<std::pair<FakeSpeaker*, std::string>> devices = {{&left, "RINCON_L"},
                                                                           {&right, "RINCON_R"},
                                                                           {&bar, "RINCON_BAR"},
                                                                           {&sub, "RINCON_SUB"},
                                                                           {&kitchen, "RINCON_K"}};
        const auto pairMap = "ChannelMapSet=\"RINCON_L:LF,LF;RINCON_R:RF,RF\" ZoneName=\"Wohnzimmer\"";
        const auto household = zoneGroupState(
            group("RINCON_L", member("ZoneGroupMember", "RINCON_L", left.location(), pairMap) +
                                  member("ZoneGroupMember", "RINCON_R", right.location(),
                                         std::string(pairMap) + " Invisible=\"1\"")) +
            group("RINCON_BAR", member("ZoneGroupMember", "RINCON_BAR", bar.location(),
                                       "ZoneName=\"Kino\" HTSatChanMapSet=\"RINCON_BAR:LF,RF;RINCON_SUB:SW\"",
                                       member("Satellite", "RINCON_SUB", sub.location(), "Invisible=\"1\""))) +
            group("RINCON_K", member("ZoneGroupMember", "RINCON_K", kitchen.location(), "ZoneName=\"Küche\"")));
        for (const auto& [speaker, device] : devices)
            speaker->setTopology(household);
        const HouseholdRoom kino{"RINCON_BAR", bar.address(), "Kino", 2, {}};
        const HouseholdRoom kueche{"RINCON_K", kitchen.address(), "Küche", 1, {}};
        const HouseholdRoom wohnzimmer{"RINCON_L", left.address(), "Wohnzimmer", 2, {}};

        auto search = SpeakerSearch::start(loop, searchNetwork());
        int datagrams = 0;
        for (int round = 0; round < 60; ++round) {
            for (const auto& [speaker, device] : devices) {
                for (const char* type : {"upnp:rootdevice", "urn:schemas-upnp-org:device:ZonePlayer:1",
                                         "urn:schemas-upnp-org:device:MediaRenderer:1"}) {
                    announce(announcementOf(speaker->address(), device, "ssdp:alive", type), speaker->address());
                    ++datagrams;
                }
            }
            loop.runFor(10ms);
        }
        const std::vector<HouseholdRoom> all = {kino, kueche, wohnzimmer};
        ASSERT_TRUE(waitFor(loop, [&] { return search->rooms() == all; })) << ::testing::PrintToString(search->rooms());

        // A stranger's byebye for the pair changes nothing; the kitchen's own takes its row.
        announce(announcementOf(speakerAddress(20), "RINCON_L", "ssdp:byebye"), speakerAddress(20));
        announce(announcementOf(kitchen.address(), "RINCON_K", "ssdp:byebye"), kitchen.address());
        ASSERT_TRUE(waitFor(loop, [&] {
            return search->rooms() == std::vector<HouseholdRoom>{kino, wohnzimmer};
        })) << ::testing::PrintToString(search->rooms());
        EXPECT_GT(datagrams, 256);
        std::size_t asked = 0;
        for (const auto& [speaker, device] : devices) {
            EXPECT_LE(topologyRequests(*speaker), 1u) << speaker->address();
            asked += topologyRequests(*speaker);
        }
        EXPECT_GE(asked, 1u);
    };
    if (const auto problem = inPrivateNetwork(privateNetwork(), test)) GTEST_SKIP() << *problem;
}

// One host makes up hundreds of speakers every 0.2 s and answers each search with a thousand
// more, and holds the one request it gets; four households that answer as usual are all found.
TEST(SpeakerSearch, AFloodOfMadeUpSpeakersBlindsNothingAndCostsOneRequest) {
    const auto test = [] {
        TestLoop loop(TestLoop::ClockKind::Real);
        std::vector<std::unique_ptr<FakeSpeaker>> rooms;
        std::vector<std::unique_ptr<SsdpResponder>> responders;
        std::vector<HouseholdRoom> expected;
        const std::vector<std::string> names = {"Bad", "Büro", "Flur", "Küche"};
        for (std::size_t index = 0; index < names.size(); ++index) {
            rooms.push_back(std::make_unique<FakeSpeaker>(speakerAddress(10 + static_cast<int>(index))));
            const auto device = "RINCON_" + std::to_string(index);
            rooms.back()->setTopology(singleRoom(*rooms.back(), device, names[index]));
            responders.push_back(respond({replyOf(*rooms.back(), device)}));
            expected.push_back({device, rooms.back()->address(), names[index], 1, {}});
        }
        FakeSpeaker flooder(speakerAddress(20));
        flooder.react("GetZoneGroupState", FakeSpeaker::Reaction::silence());
        std::atomic<int> sent{0};
        responders.push_back(std::make_unique<SsdpResponder>(
            kGroup, 1900, std::vector<std::string>{kInterface}, [&](const std::string&) {
                std::vector<Reply> replies;
                for (int i = 0; i < 1000; ++i)
                    replies.push_back(
                        {answerOf(flooder.address(), "RINCON_FLOOD" + std::to_string(sent++)), flooder.address()});
                return replies;
            }));

        std::atomic<bool> flooding{true};
        std::thread announcer([&] {
            const SsdpSender sender(flooder.address(), kInterface);
            for (int round = 0; round < 25 && flooding; ++round) {  // at most 5 s
                for (int i = 0; i < 300; ++i) {
                    sender.send(
                        announcementOf(flooder.address(), "RINCON_MADEUP" + std::to_string(sent++), "ssdp:alive"),
                        kGroup, 1900);
                }
                std::this_thread::sleep_for(200ms);
            }
        });
        auto search = SpeakerSearch::start(loop, searchNetwork());
        const bool ended = waitFor(
            loop, [&] { return !search->searching(); }, 10s);
        flooding = false;
        announcer.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(search->rooms(), expected);
        EXPECT_LE(topologyRequests(flooder), 1u);
        EXPECT_GT(sent.load(), 3000);
    };
    if (const auto problem = inPrivateNetwork(privateNetwork(), test)) GTEST_SKIP() << *problem;
}

// Nothing but a speaker naming itself from its own address, on the search's network, is asked:
// not a host another sender names, not loopback, not this machine's interface, not a sender on
// another network; and a byebye counts only from where the speaker was heard.
TEST(SpeakerSearch, AsksOnlyTheSpeakerThatAnswered) {
    const auto test = [] {
        TestLoop loop(TestLoop::ClockKind::Real);
        FakeSpeaker honest(speakerAddress(10)), named(speakerAddress(11)), liar(speakerAddress(12)),
            flooder(speakerAddress(13)), loopback("127.0.0.1"), self(kInterface), foreign(kOtherNetwork);
        honest.setTopology(singleRoom(honest, "RINCON_H", "Küche"));
        for (auto* victim : {&named, &liar, &loopback, &self, &foreign})
            victim->setTopology(singleRoom(*victim, "RINCON_V", "Falle"));
        flooder.setTopology(zoneGroupState(""));
        std::vector<std::unique_ptr<SsdpResponder>> responders;
        responders.push_back(respond({
            replyOf(honest, "RINCON_H"),
            {answerOf(named.address(), "RINCON_N"), liar.address()},
            {answerOf("127.0.0.1", "RINCON_LO"), liar.address()},
            {answerOf(kInterface, "RINCON_SELF"), kInterface},
            {answerOf(foreign.address(), "RINCON_F"), foreign.address()},
        }));

        auto search = SpeakerSearch::start(loop, searchNetwork());
        const std::vector<HouseholdRoom> kitchen = {{"RINCON_H", honest.address(), "Küche", 1, {}}};
        ASSERT_TRUE(waitFor(loop, [&] { return search->rooms() == kitchen; }));
        announce(announcementOf(named.address(), "RINCON_N2", "ssdp:alive"), liar.address());
        announce(announcementOf(foreign.address(), "RINCON_F2", "ssdp:alive"), foreign.address());
        announce(announcementOf(honest.address(), "RINCON_H", "ssdp:byebye"), liar.address());
        {
            // 3,000 distinct speakers in a burst from one host, each naming it.
            const SsdpSender sender(flooder.address(), kInterface);
            for (int i = 0; i < 3000; ++i)
                sender.send(announcementOf(flooder.address(), "RINCON_U" + std::to_string(i), "ssdp:alive"), kGroup,
                            1900);
        }
        ASSERT_TRUE(waitFor(
            loop, [&] { return !search->searching(); }, 10s));
        loop.runFor(300ms);

        EXPECT_EQ(search->rooms(), kitchen);
        EXPECT_EQ(topologyRequests(honest), 1u);
        EXPECT_LE(topologyRequests(flooder), 1u);
        for (auto* victim : {&named, &liar, &loopback, &self, &foreign})
            EXPECT_TRUE(victim->requests().empty()) << victim->address();
    };
    if (const auto problem = inPrivateNetwork(privateNetwork(), test)) GTEST_SKIP() << *problem;
}

// The way tests of the views search: only where the network tells, here a responder on loopback.
TEST(SpeakerSearch, SendsOnlyWhereItsNetworkSaysAndStopsAndRestarts) {
    TestLoop loop(TestLoop::ClockKind::Real);
    FakeSpeaker kitchen;
    kitchen.setTopology(singleRoom(kitchen, "RINCON_K", "Küche"));
    SsdpResponder responder("127.0.0.1", 0, {}, [&](const std::string&) {
        return std::vector<Reply>{{mixedCaseAnswerOf(kitchen.address(), "RINCON_K"), kitchen.address()}};
    });
    const SearchNetwork loopback{[] { return std::vector<std::string>{"127.0.0.1"}; }, "127.0.0.1", responder.port()};
    const std::vector<HouseholdRoom> kitchenRoom = {{"RINCON_K", kitchen.address(), "Küche", 1, {}}};

    auto search = SpeakerSearch::start(loop, loopback);
    ASSERT_TRUE(waitFor(loop, [&] { return search->rooms() == kitchenRoom; }));
    EXPECT_EQ(responder.searches().at(0).request,
              SsdpMessage::search("127.0.0.1:" + std::to_string(responder.port()), SsdpMessage::zonePlayer, 1));
    search->stop();
    EXPECT_FALSE(search->searching());
    EXPECT_EQ(search->rooms(), kitchenRoom);
    const auto heard = responder.searches().size();
    loop.runFor(1500ms);
    EXPECT_EQ(responder.searches().size(), heard);  // nothing more was sent

    search->restart();
    EXPECT_TRUE(search->searching());
    EXPECT_TRUE(search->rooms().empty());
    ASSERT_TRUE(waitFor(loop, [&] { return search->rooms() == kitchenRoom; }));
    EXPECT_GT(responder.searches().size(), heard);
    EXPECT_EQ(topologyRequests(kitchen), 2u);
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
