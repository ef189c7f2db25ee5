// What a flood of SSDP datagrams costs the speaker search while the list is shown: one host on
// the search's network sends --rate datagrams a second for --seconds (made-up speakers naming
// it, speakers it names elsewhere, byebye/alive flips, and the real speakers' own repeats),
// while four households answer the search as usual. Prints the CPU of each thread by name,
// resident memory over time, the topology requests each host got, and whether the four rooms
// stayed listed; then a byebye of one room, which must take its row.
//
//   unshare --net --map-root-user bash -c 'ip link set lo up && exec bench_discovery_flood [--rate N] [--seconds S]'
//
// It makes a network namespace of its own inside (veth 10.77.0.1/24, speakers on further
// addresses of it); nothing leaves the machine.
#include "session/SpeakerSearch.hpp"
#include "tests/session/SsdpResponder.hpp"
#include "tests/support/FakeSpeaker.hpp"
#include "tests/support/PrivateNetwork.hpp"
#include "tests/support/TestLoop.hpp"

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace kelmora;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kGroup = "239.255.255.250";
// The search, the responders and the flood's senders all get this one interface, so that they meet
// on the same link.
constexpr const char* kInterface = "10.77.0.1";

std::string at(int host) {
    return "10.77.0." + std::to_string(host);
}

// Announcement, search answer and topology all take their location from here, so a speaker names
// itself the same way in each.
std::string location(const std::string& address) {
    return "http://" + address + ":1400/xml/device_description.xml";
}

// The address and the device are independent of the sending host, which is what lets the flood
// announce speakers elsewhere. nts is ssdp:alive or ssdp:byebye, and the closing empty line ends
// the header.
std::string notify(const std::string& address, const std::string& device, const char* nts) {
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age = 1800\r\nLOCATION: " +
           location(address) + "\r\nNT: urn:schemas-upnp-org:device:ZonePlayer:1\r\nNTS: " + nts +
           "\r\nSERVER: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS23)\r\nUSN: uuid:" + device +
           "::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
}

std::string answer(const std::string& address, const std::string& device) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\nLOCATION: " + location(address) +
           "\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\nUSN: uuid:" + device +
           "::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
}

// A household of one: the only member is also the coordinator of its group. The values go into the
// XML unescaped, so a name must not contain quotes, ampersands or angle brackets.
std::string singleRoom(const std::string& address, const std::string& device, const std::string& name) {
    return "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"" + device + "\" ID=\"" + device +
           ":1\"><ZoneGroupMember UUID=\"" + device + "\" Location=\"" + location(address) + "\" ZoneName=\"" + name +
           "\"/></ZoneGroup></ZoneGroups></ZoneGroupState>";
}

// CPU seconds (utime + stime) of every thread of this process, by thread name.
std::map<std::string, double> threadCpu() {
    std::map<std::string, double> seconds;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return seconds;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The thread name stands in parentheses and may hold spaces or parentheses itself, so the
        // last closing one ends it. A thread that ended since the directory was read leaves the
        // line empty and is skipped below.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // Behind the name and a space comes field 3, the state, which is why the count starts at
        // 3; fields 14 and 15 are user and system time in clock ticks.
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        unsigned long utime = 0, stime = 0;
        for (int index = 3; index <= 15 && rest >> field; ++index) {
            if (index == 14) utime = std::stoul(field);
            if (index == 15) stime = std::stoul(field);
        }
        // Threads that share a name are added up: with 100 ticks a second, 150 user and 50 system
        // ticks add 2.0 s.
        seconds[line.substr(open + 1, close - open - 1)] += static_cast<double>(utime + stime) / tick;
    }
    ::closedir(tasks);
    return seconds;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The prefix is six characters long; stol skips the blanks after it and stops before the
        // unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Counts the calling thread alone, so both readings of a difference have to come from the same
// thread; run() takes them on the main one.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void run(int rate, int seconds) {
    TestLoop loop(TestLoop::ClockKind::Real);
    const std::vector<std::string> names = {"Bad", "Büro", "Flur", "Küche"};
    std::vector<std::unique_ptr<FakeSpeaker>> speakers;
    std::vector<std::unique_ptr<SsdpResponder>> responders;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto address = at(10 + static_cast<int>(index));
        const auto device = "RINCON_" + std::to_string(index);
        speakers.push_back(std::make_unique<FakeSpeaker>(address));
        speakers.back()->setTopology(singleRoom(address, device, names[index]));
        // The lambda copies address and device because it outlives this turn of the loop.
        responders.push_back(std::make_unique<SsdpResponder>(
            kGroup, 1900, std::vector<std::string>{kInterface}, [address, device](const std::string&) {
                return std::vector<SsdpResponder::Reply>{{answer(address, device), address}};
            }));
    }
    // Neither belongs to the four rooms: the flood comes from the first and points at the second.
    // The second has a topology of its own, so a search that took it in could show a fifth row,
    // which the count below would notice.
    FakeSpeaker flooder(at(20)), named(at(21));
    named.setTopology(singleRoom(named.address(), "RINCON_N", "Falle"));

    const SearchNetwork network{[] { return std::vector<std::string>{kInterface}; }};
    const long rssBefore = residentKiB();
    // Read before the search starts, so that its start-up counts too; threads born later are
    // missing here and are taken as 0 in the table.
    const auto cpuBefore = threadCpu();
    const double mainBefore = threadSeconds();
    auto search = SpeakerSearch::start(loop, network);

    std::atomic<bool> flooding{true};
    std::atomic<long> sent{0};
    std::thread flood([&] {
        const SsdpSender fromFlooder(flooder.address(), kInterface);
        std::vector<std::unique_ptr<SsdpSender>> fromSpeakers;
        for (const auto& speaker : speakers)
            fromSpeakers.push_back(std::make_unique<SsdpSender>(speaker->address(), kInterface));
        // One tick is 10 ms: 1000 a second gives 10 datagrams a tick, 250 gives 2. The lower bound
        // of 1 keeps rates under 100 from sending nothing.
        const int perTick = std::max(1, rate / 100);
        auto next = Clock::now();
        const auto end = next + std::chrono::seconds(seconds);
        for (long n = 0; flooding && Clock::now() < end;) {
            for (int i = 0; i < perTick; ++i, ++n) {
                switch (n % 10) {
                    case 7:  // names another host
                        fromFlooder.send(notify(named.address(), "RINCON_X" + std::to_string(n), "ssdp:alive"), kGroup,
                                         1900);
                        break;
                    case 8: {  // a real speaker's own repeat
                        // Takes the rooms in turn: n = 8, 18, 28, 38 gives 0, 1, 2, 3, and 48
                        // starts over.
                        const auto index = static_cast<std::size_t>(n / 10) % speakers.size();
                        fromSpeakers[index]->send(
                            notify(speakers[index]->address(), "RINCON_" + std::to_string(index), "ssdp:alive"), kGroup,
                            1900);
                        break;
                    }
                    case 9:  // flips
                        // n = 9 says byebye, 19 alive, 29 byebye, so the same device keeps leaving
                        // and returning.
                        fromFlooder.send(
                            notify(flooder.address(), "RINCON_FLIP", n % 20 == 9 ? "ssdp:byebye" : "ssdp:alive"),
                            kGroup, 1900);
                        break;
                    default:  // made up, naming itself
                        fromFlooder.send(notify(flooder.address(), "RINCON_FLOOD" + std::to_string(n), "ssdp:alive"),
                                         kGroup, 1900);
                }
            }
            sent += perTick;
            // Adds to the planned time, not to the current one, so a late tick is made up for by
            // shorter sleeps.
            next += 10ms;
            std::this_thread::sleep_until(next);
        }
    });

    std::printf("{\"second\":0,\"rss_kib\":%ld}\n", rssBefore);
    bool allListed = true;
    const auto started = Clock::now();
    for (int second = 1; second <= seconds; ++second) {
        loop.runFor(std::chrono::seconds(1));
        const bool listed = search->rooms().size() == names.size();
        // The first three seconds are left for the search to find the rooms. Later a missing room
        // and a surplus one both spoil the result, as the count has to be exactly four.
        if (second > 3) allListed = allListed && listed;
        std::printf("{\"second\":%d,\"rss_kib\":%ld,\"sent\":%ld,\"rooms\":%zu}\n", second, residentKiB(), sent.load(),
                    search->rooms().size());
        std::fflush(stdout);
    }
    flooding = false;
    // Joined before the threads are read again, so that the sender's own CPU time stays out of the
    // table.
    flood.join();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double mainSeconds = threadSeconds() - mainBefore;
    const auto cpuAfter = threadCpu();

    // The byebye of one real room still takes its row.
    SsdpResponder::announce(notify(speakers[0]->address(), "RINCON_0", "ssdp:byebye"), kGroup, 1900, kInterface,
                            speakers[0]->address());
    const bool rowWent = loop.runUntil([&] { return search->rooms().size() == names.size() - 1; }, 5s);

    std::printf("\nrate %d datagrams/s for %d s: %ld sent in %.1f s\n", rate, seconds, sent.load(), wall);
    std::printf("CPU by thread (s over the run, ms per wall second):\n");
    for (const auto& [name, after] : cpuAfter) {
        const auto before = cpuBefore.count(name) ? cpuBefore.at(name) : 0.0;
        // ms/s is the load on one core: 0.6 s over 60 s is 10 ms/s, or 1 percent.
        std::printf("  %-16s %7.2f s  %6.2f ms/s\n", name.c_str(), after - before, (after - before) * 1000 / wall);
    }
    std::printf("  main (the search) %6.2f s  %6.2f ms/s\n", mainSeconds, mainSeconds * 1000 / wall);
    std::printf("resident memory: %ld KiB before, %ld KiB after\n", rssBefore, residentKiB());
    std::printf("topology requests: flooder %zu, host it named %zu, real speakers",
                flooder.requests("GetZoneGroupState").size(), named.requests().size());
    for (const auto& speaker : speakers)
        std::printf(" %zu", speaker->requests("GetZoneGroupState").size());
    std::printf("\nfour rooms listed throughout: %s; a real room's byebye took its row: %s\n", allListed ? "yes" : "no",
                rowWent ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
    int rate = 1000, seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--rate") {
            rate = std::atoi(argv[i + 1]);
        } else if (name == "--seconds") {
            seconds = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: bench_discovery_flood [--rate N] [--seconds S]\n");
            return 2;
        }
    }
    // atoi gives 0 for text without a leading number, so that is turned down here as well.
    if (rate < 1 || seconds < 1) return 2;
    // The order matters: the veth pair has to exist before it gets an address, and both ends have
    // to be up before the link carries anything. The route sends multicast out through kelfl0.
    std::vector<std::vector<std::string>> commands = {
        {"link", "set", "lo", "up"},
        {"link", "set", "lo", "multicast", "on"},
        {"link", "add", "kelfl0", "type", "veth", "peer", "name", "kelfl1"},
        {"addr", "add", "10.77.0.1/24", "dev", "kelfl0"},
        {"link", "set", "kelfl0", "up"},
        {"link", "set", "kelfl1", "up"},
        {"route", "add", "224.0.0.0/4", "dev", "kelfl0"},
    };
    // 10 to 13 are the rooms, 20 the flooder and 21 the host it names.
    for (int host = 10; host <= 21; ++host)
        commands.push_back({"addr", "add", at(host) + "/24", "dev", "kelfl0"});
    if (const auto problem = inPrivateNetwork(commands, [&] { run(rate, seconds); })) {
        std::fprintf(stderr, "bench_discovery_flood: %s\n", problem->c_str());
        return 1;
    }
    return 0;
}
