#pragma once

#include "dispatch/SerialQueue.hpp"
#include "protocol/HouseholdRoom.hpp"
#include "protocol/SonosClient.hpp"
#include "protocol/SonosTopology.hpp"
#include "protocol/SpeakerSighting.hpp"
#include "runtime/Job.hpp"
#include "runtime/MainExecutor.hpp"
#include "runtime/Observers.hpp"
#include "runtime/Task.hpp"
#include "session/SearchNetwork.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelmora {

class SsdpSockets;

// Finds the speakers on the local network and lists their rooms. It sends an SSDP search for
// speakers from every interface three times, one second apart, and hears the speakers'
// announcements; a speaker heard whose household is not known yet is asked for its
// household's zone groups, and the list shows one row per room of every household that
// answered. After three seconds the search ends and the sockets that sent it close; requests
// still running go on, and the announcements are still heard, so that a speaker switched on or
// off while the list is shown comes or goes, until the search is stopped or destroyed. No
// network, or no answer, is an empty list.
//
// Bounds: what is heard passes a SightingFilter (only a speaker that names itself, a bounded
// number of hosts and devices, paced changes, repeats for free); every host is asked at most
// once per search, at most maxRequests at a time. Datagrams are read up to 4 KiB.
//
// Threads: main thread only (asserted). The sockets live on a queue of the search's own; what
// they hear is filtered there and handed to the main thread. The executor must outlive the
// search. Destroying the search, stopping it or restarting it closes its sockets and ends its
// speaker requests.
class SpeakerSearch : public std::enable_shared_from_this<SpeakerSearch> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static constexpr std::size_t maxRequests = 8;
    static constexpr int searchesSent = 3;
    static constexpr std::chrono::seconds searchInterval{1};
    static constexpr std::chrono::seconds duration{3};
    static constexpr int maxWaitSeconds = 1;  // how long a speaker may wait before it answers

    // A search that has begun.
    static std::shared_ptr<SpeakerSearch> start(MainExecutor& executor, SearchNetwork network = {});
    SpeakerSearch(Passkey, MainExecutor& executor, SearchNetwork network);
    SpeakerSearch(const SpeakerSearch&) = delete;
    SpeakerSearch& operator=(const SpeakerSearch&) = delete;
    ~SpeakerSearch();

    // Called after every change of rooms() or searching().
    [[nodiscard]] Observers::Token observe(Observers::Callback callback);

    // The rooms found so far, by name and then address.
    const std::vector<HouseholdRoom>& rooms() const;
    bool searching() const;

    // Forgets the rooms and searches again.
    void restart();
    // Ends the search and the listening now and keeps the rooms found.
    void stop();

private:
    void begin();
    void end();
    void finishSearching();
    void sendSearch();
    void sighted(std::uint64_t generation, const SpeakerSighting& sighting);
    bool leavesFrom(const std::string& deviceName, const std::string& address) const;
    void askNext();
    void resolved(const std::string& address, std::optional<SonosTopology> household);
    void showRooms();
    bool isKnownHousehold(const std::string& deviceName) const;
    static Task<void> runSearches(std::weak_ptr<SpeakerSearch> weak, std::uint64_t generation);
    static Task<void> askHousehold(std::weak_ptr<SpeakerSearch> weak, std::shared_ptr<SonosClient> client,
                                   std::string address);

    MainExecutor& executor_;
    const SearchNetwork network_;
    Observers observers_;
    std::vector<HouseholdRoom> rooms_;
    bool searching_ = false;
    std::uint64_t generation_ = 0;  // tells answers and jobs of an earlier search apart

    std::map<std::string, std::string> sightedAt_;             // device name → where it was last heard to be there
    std::set<std::string> leaving_;                            // device names that announced they leave
    std::vector<SonosTopology> households_;                    // in the order they answered
    std::set<std::string> askedHosts_;                         // asked, or about to be, about their household
    std::deque<std::pair<std::string, std::string>> waiting_;  // device name and host, to ask in turn
    std::map<std::string, Job> asking_;                        // host → its household request
    std::optional<Job> searches_;
    // Held by its requests too, so that it outlives a request that is still ending.
    std::shared_ptr<SonosClient> client_ = std::make_shared<SonosClient>();

    SerialQueue queue_{"Kelmora.ssdp"};
    std::shared_ptr<SsdpSockets> sockets_;
};

}  // namespace kelmora
