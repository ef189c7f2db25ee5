#include "session/SpeakerSearch.hpp"

#include "protocol/SonosError.hpp"
#include "protocol/SsdpMessage.hpp"
#include "runtime/Sleep.hpp"
#include "session/SsdpSockets.hpp"

#include <algorithm>
#include <cassert>
#include <tuple>
#include <utility>

namespace kelmora {

std::shared_ptr<SpeakerSearch> SpeakerSearch::start(MainExecutor& executor, SearchNetwork network) {
    auto search = std::make_shared<SpeakerSearch>(Passkey(), executor, std::move(network));
    search->begin();
    return search;
}

SpeakerSearch::SpeakerSearch(Passkey, MainExecutor& executor, SearchNetwork network)
    : executor_(executor), network_(std::move(network)) {
    assert(executor_.isCurrent());
}

// The queue ends with the members, after the sockets were handed to it to close: they are
// closed by the time this returns, whether or not the queue got to run the close.
SpeakerSearch::~SpeakerSearch() {
    assert(executor_.isCurrent());
    if (searches_) searches_->cancel();
    for (auto& [name, job] : asking_)
        job.cancel();
    if (sockets_) queue_.async([sockets = std::move(sockets_)] { sockets->close(); });
}

Observers::Token SpeakerSearch::observe(Observers::Callback callback) {
    return observers_.observe(std::move(callback));
}

const std::vector<HouseholdRoom>& SpeakerSearch::rooms() const {
    assert(executor_.isCurrent());
    return rooms_;
}

bool SpeakerSearch::searching() const {
    assert(executor_.isCurrent());
    return searching_;
}

void SpeakerSearch::restart() {
    assert(executor_.isCurrent());
    end();
    begin();
}

void SpeakerSearch::stop() {
    assert(executor_.isCurrent());
    end();
    observers_.notify();
}

void SpeakerSearch::begin() {
    const auto generation = ++generation_;
    rooms_.clear();
    speakers_.clear();
    leaving_.clear();
    households_.clear();
    searching_ = true;

    // Runs on the queue: reads each datagram there and hands only speakers to the main thread.
    auto heard = [weak = weak_from_this(), &executor = executor_, generation,
                  answers = 0](std::string_view datagram) mutable {
        const auto message = SsdpMessage::read(datagram);
        if (!message) return true;
        auto sighting = SpeakerSighting::of(*message);
        if (!sighting) return true;
        executor.post([weak, generation, sighting = std::move(*sighting)] {
            if (auto search = weak.lock()) search->sighted(generation, sighting);
        });
        return ++answers < maxAnswers;
    };
    sockets_ = std::make_shared<SsdpSockets>(queue_.context(), std::move(heard));
    queue_.async([sockets = sockets_, interfaces = network_.interfaces, group = network_.group, port = network_.port] {
        sockets->open(interfaces(), group, port);
    });
    searches_ = spawn(executor_, runSearches(weak_from_this(), generation));
    observers_.notify();
}

// Ends the current search without telling the observers; later answers and requests of it
// change nothing.
void SpeakerSearch::end() {
    ++generation_;
    searching_ = false;
    if (searches_) searches_->cancel();
    searches_.reset();
    for (auto& [name, job] : std::exchange(asking_, {}))
        job.cancel();
    if (sockets_) queue_.async([sockets = std::move(sockets_)] { sockets->close(); });
    sockets_.reset();
}

void SpeakerSearch::sendSearch() {
    if (!sockets_) return;
    const auto request = SsdpMessage::search(network_.group + ":" + std::to_string(network_.port),
                                             SsdpMessage::zonePlayer, maxWaitSeconds);
    queue_.async([sockets = sockets_, request] { sockets->send(request); });
}

Task<void> SpeakerSearch::runSearches(std::weak_ptr<SpeakerSearch> weak, std::uint64_t generation) {
    for (int sent = 0; sent < searchesSent; ++sent) {
        if (sent > 0) co_await sleepFor(searchInterval);
        const auto search = weak.lock();
        if (!search || search->generation_ != generation) co_return;
        search->sendSearch();
    }
    co_await sleepFor(duration - (searchesSent - 1) * searchInterval);
    const auto search = weak.lock();
    if (!search || search->generation_ != generation) co_return;
    search->finishSearching();
    search->observers_.notify();
}

// The search is over; its announcement listener stays. A speaker whose household has not
// answered by now is left out, and asked again when it announces itself.
void SpeakerSearch::finishSearching() {
    searching_ = false;
    if (searches_) searches_->cancel();
    searches_.reset();
    for (auto& [name, job] : std::exchange(asking_, {})) {
        job.cancel();
        speakers_.erase(name);
    }
    if (sockets_) queue_.async([sockets = sockets_] { sockets->closeSenders(); });
}

void SpeakerSearch::sighted(std::uint64_t generation, const SpeakerSighting& sighting) {
    if (generation != generation_) return;
    const auto& name = sighting.deviceName;
    if (sighting.change == SpeakerSighting::Change::leaving) {
        if (leaving_.insert(name).second) showRooms();
        return;
    }
    if (leaving_.erase(name) > 0) showRooms();
    if (generation != generation_) return;  // an observer began a new search
    if (!speakers_.insert(name).second || isKnownHousehold(name)) return;
    asking_.emplace(name, spawn(executor_, askHousehold(weak_from_this(), client_, name, sighting.address)));
}

Task<void> SpeakerSearch::askHousehold(std::weak_ptr<SpeakerSearch> weak, std::shared_ptr<SonosClient> client,
                                       std::string deviceName, std::string address) {
    std::optional<SonosTopology> household;
    try {
        household = co_await client->topology(address);
    } catch (const SonosError&) {
        // Not a speaker that answers, or not in time: it gets no rows.
    }
    if ((co_await currentJob())->cancelled) co_return;
    if (const auto search = weak.lock()) search->resolved(deviceName, std::move(household));
}

void SpeakerSearch::resolved(const std::string& deviceName, std::optional<SonosTopology> household) {
    asking_.erase(deviceName);
    if (!household) return;
    households_.push_back(std::move(*household));
    showRooms();
}

bool SpeakerSearch::isKnownHousehold(const std::string& deviceName) const {
    return std::any_of(households_.begin(), households_.end(),
                       [&](const SonosTopology& household) { return household.lists(deviceName); });
}

// One row per group coordinator, the latest answer about a group first; coordinators that
// announced they leave are left out.
void SpeakerSearch::showRooms() {
    std::vector<HouseholdRoom> rooms;
    for (auto household = households_.rbegin(); household != households_.rend(); ++household) {
        for (auto& room : household->householdRooms()) {
            const bool listed = std::any_of(rooms.begin(), rooms.end(), [&](const HouseholdRoom& other) {
                return other.coordinator == room.coordinator;
            });
            if (!listed && !leaving_.contains(room.coordinator)) rooms.push_back(std::move(room));
        }
    }
    std::sort(rooms.begin(), rooms.end(), [](const HouseholdRoom& a, const HouseholdRoom& b) {
        return std::tie(a.name, a.address) < std::tie(b.name, b.address);
    });
    if (rooms == rooms_) return;
    rooms_ = std::move(rooms);
    observers_.notify();
}

}  // namespace kelmora
