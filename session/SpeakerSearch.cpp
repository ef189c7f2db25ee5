#include "session/SpeakerSearch.hpp"

#include "protocol/SonosError.hpp"
#include "protocol/SsdpMessage.hpp"
#include "runtime/Sleep.hpp"
#include "session/SightingFilter.hpp"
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
    sightedAt_.clear();
    leaving_.clear();
    households_.clear();
    askedHosts_.clear();
    searching_ = true;

    // Runs on the queue: reads each datagram there and hands only what the filter takes to the
    // main thread.
    auto heard = [weak = weak_from_this(), &executor = executor_, generation, filter = SightingFilter()](
                     std::string_view datagram, const asio::ip::address_v4& sender,
                     const asio::ip::network_v4& receivedOn) mutable {
        const auto message = SsdpMessage::read(datagram);
        if (!message) return;
        const auto sighting = SpeakerSighting::of(*message);
        if (!sighting) return;
        auto taken = filter.admit(*sighting, sender, receivedOn, SightingFilter::Clock::now());
        if (!taken) return;
        executor.post([weak, generation, sighting = std::move(*taken)] {
            if (auto search = weak.lock()) search->sighted(generation, sighting);
        });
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
    waiting_.clear();
    for (auto& [host, job] : std::exchange(asking_, {}))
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

// The search is over; its announcement listener stays, and so do the requests under way.
void SpeakerSearch::finishSearching() {
    searching_ = false;
    if (searches_) searches_->cancel();
    searches_.reset();
    if (sockets_) queue_.async([sockets = sockets_] { sockets->closeSenders(); });
}

void SpeakerSearch::sighted(std::uint64_t generation, const SpeakerSighting& sighting) {
    if (generation != generation_) return;
    const auto& name = sighting.deviceName;
    if (sighting.change == SpeakerSighting::Change::leaving) {
        if (leavesFrom(name, sighting.address) && leaving_.insert(name).second) showRooms();
        return;
    }
    sightedAt_.insert_or_assign(name, sighting.address);
    if (leaving_.erase(name) > 0) showRooms();
    if (generation != generation_) return;  // an observer began a new search
    if (isKnownHousehold(name) || !askedHosts_.insert(sighting.address).second) return;
    waiting_.emplace_back(name, sighting.address);
    askNext();
}

// A speaker leaves when it says so from where it was heard to be, or, when it was not heard
// itself, from where its household places its room.
bool SpeakerSearch::leavesFrom(const std::string& deviceName, const std::string& address) const {
    if (const auto seen = sightedAt_.find(deviceName); seen != sightedAt_.end()) return seen->second == address;
    return std::any_of(rooms_.begin(), rooms_.end(),
                       [&](const HouseholdRoom& room) { return room.device == deviceName && room.address == address; });
}

// A speaker whose household answered while it waited is not asked any more.
void SpeakerSearch::askNext() {
    while (asking_.size() < maxRequests && !waiting_.empty()) {
        auto [name, host] = std::move(waiting_.front());
        waiting_.pop_front();
        if (isKnownHousehold(name)) continue;
        Job job = spawn(executor_, askHousehold(weak_from_this(), client_, host));
        if (!job.isDone()) asking_.emplace(std::move(host), std::move(job));
    }
}

Task<void> SpeakerSearch::askHousehold(std::weak_ptr<SpeakerSearch> weak, std::shared_ptr<SonosClient> client,
                                       std::string address) {
    std::optional<SonosTopology> household;
    try {
        household = co_await client->topology(address);
    } catch (const SonosError&) {
        // Not a speaker that answers, or not in time: it gets no rows.
    }
    if ((co_await currentJob())->cancelled) co_return;
    if (const auto search = weak.lock()) search->resolved(address, std::move(household));
}

void SpeakerSearch::resolved(const std::string& address, std::optional<SonosTopology> household) {
    asking_.erase(address);
    if (household) {
        households_.push_back(std::move(*household));
        showRooms();
    }
    askNext();
}

bool SpeakerSearch::isKnownHousehold(const std::string& deviceName) const {
    return std::any_of(households_.begin(), households_.end(),
                       [&](const SonosTopology& household) { return household.lists(deviceName); });
}

// One row per room, the latest answer about a room first; rooms whose player announced it
// leaves are left out.
void SpeakerSearch::showRooms() {
    std::vector<HouseholdRoom> rooms;
    for (auto household = households_.rbegin(); household != households_.rend(); ++household) {
        for (auto& room : household->householdRooms()) {
            const bool listed = std::any_of(rooms.begin(), rooms.end(),
                                            [&](const HouseholdRoom& other) { return other.device == room.device; });
            if (!listed && !leaving_.contains(room.device)) rooms.push_back(std::move(room));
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
