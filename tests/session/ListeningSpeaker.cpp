/*
 * Makes a FakeSpeaker pull the stream it is told to play. A Play request, like play(), calls
 * fetch() while the fake's state is being changed, and that appends a StreamFetcher; the last one
 * in the list is the one that gets ended or measured. Ended fetchers stay in the list until
 * destruction, so its size counts the fetches started. mutex_ guards that list and is taken inside
 * the fake's state lock.
 */
#include "tests/session/ListeningSpeaker.hpp"

namespace kelmora {

ListeningSpeaker::ListeningSpeaker(StreamFetcher::Behaviour first, std::optional<StreamFetcher::Behaviour> later)
    : first_(first), later_(later) {
    speaker.setTopology(
        "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_A\" ID=\"RINCON_A:1\">"
        "<ZoneGroupMember UUID=\"RINCON_A\" Location=\"" +
        speaker.location() + "\" ZoneName=\"Küche\"/></ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>");
    speaker.react("Play",
                  FakeSpeaker::Reaction::normal().changing([this](FakeSpeaker::State& state) { fetch(state); }));
}

ListeningSpeaker::~ListeningSpeaker() {
    std::lock_guard lock(mutex_);
    fetchers_.clear();
}

void ListeningSpeaker::fetch(const FakeSpeaker::State& state) {
    std::lock_guard lock(mutex_);
    // An empty list means the first fetch. A Play without a URI appends nothing, so it does not
    // use up first_; without later_, a second Play leaves the old fetcher the newest.
    const auto behaviour = fetchers_.empty() ? std::optional(first_) : later_;
    if (behaviour && !state.currentURI.empty()) {
        fetchers_.push_back(std::make_unique<StreamFetcher>(speaker.address(), state.currentURI, *behaviour));
    }
}

void ListeningSpeaker::endFetch(StreamFetcher::Ending how) {
    // mutex_ is free again here; the pointer stays good because fetchers are removed only in the
    // destructor.
    if (auto* newest = fetcher()) newest->end(how);
}

void ListeningSpeaker::pause(StreamFetcher::Ending how) {
    // State first, so that whoever sees the stream end finds the speaker already paused.
    speaker.setTransportState("PAUSED_PLAYBACK");
    endFetch(how);
}

void ListeningSpeaker::stop(StreamFetcher::Ending how) {
    speaker.setTransportState("STOPPED");
    endFetch(how);
}

void ListeningSpeaker::play() {
    speaker.update([this](FakeSpeaker::State& state) {
        state.transportState = "PLAYING";
        fetch(state);
    });
}

void ListeningSpeaker::loseFetch(StreamFetcher::Ending how) {
    endFetch(how);
}

// What a rebooted speaker's kernel answers to the stream that still comes in: a reset.
void ListeningSpeaker::reboot(const std::string& uri) {
    endFetch(StreamFetcher::Ending::reset);
    speaker.update([&](FakeSpeaker::State& state) {
        state.currentURI = uri;
        state.currentURIMetaData.clear();
        state.transportState = uri.empty() ? "NO_MEDIA_PRESENT" : "STOPPED";
    });
}

StreamFetcher* ListeningSpeaker::fetcher() {
    std::lock_guard lock(mutex_);
    return fetchers_.empty() ? nullptr : fetchers_.back().get();
}

std::size_t ListeningSpeaker::fetchedBytes() {
    auto* newest = fetcher();
    return newest ? newest->bodySize() : 0;
}

std::size_t ListeningSpeaker::fetches() {
    std::lock_guard lock(mutex_);
    return fetchers_.size();
}

}  // namespace kelmora
