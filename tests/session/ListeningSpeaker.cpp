/*
 * Starts a StreamFetcher for the current URI whenever the fake speaker is told to play, which
 * stands in for a real speaker's fetching. Fetchers are kept until destruction, and the newest is
 * the one reported on; the mutex guards the list because Play arrives on another thread than the
 * test's.
 */
#include "tests/session/ListeningSpeaker.hpp"

#include <string>

namespace kelmora {

ListeningSpeaker::ListeningSpeaker(StreamFetcher::Behaviour first, std::optional<StreamFetcher::Behaviour> later) {
    speaker.setTopology(
        "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_A\" ID=\"RINCON_A:1\">"
        "<ZoneGroupMember UUID=\"RINCON_A\" Location=\"" +
        speaker.location() + "\" ZoneName=\"Küche\"/></ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>");
    speaker.react("Play", FakeSpeaker::Reaction::normal().changing([this, first, later](FakeSpeaker::State& state) {
        std::lock_guard lock(mutex_);
        // An empty list marks the first Play; with no `later`, further ones add nothing.
        const auto behaviour = fetchers_.empty() ? std::optional(first) : later;
        if (behaviour) fetchers_.push_back(std::make_unique<StreamFetcher>(speaker.address(), state.currentURI, *behaviour));
    }));
}

ListeningSpeaker::~ListeningSpeaker() {
    std::lock_guard lock(mutex_);
    fetchers_.clear();
}

StreamFetcher* ListeningSpeaker::fetcher() {
    std::lock_guard lock(mutex_);
    return fetchers_.empty() ? nullptr : fetchers_.back().get();
}

std::size_t ListeningSpeaker::fetchedBytes() {
    // fetcher() locks mutex_ itself, so it must not be held here.
    auto* newest = fetcher();
    return newest ? newest->bodySize() : 0;
}

std::size_t ListeningSpeaker::fetches() {
    std::lock_guard lock(mutex_);
    return fetchers_.size();
}

}  // namespace kelmora
