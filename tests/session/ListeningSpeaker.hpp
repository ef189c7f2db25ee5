#pragma once

#include "tests/session/StreamFetcher.hpp"
#include "tests/support/FakeSpeaker.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// A fake speaker that is its own group ("Küche") and starts fetching whatever it was told to
// play, as a real one does on Play: the first fetch as `first` says, later ones as `later` says
// (none: a speaker that never comes back). The user can act on it as in the speaker's own app,
// and it can lose its fetch or reboot.
//
// Threads: any; the fetches run on threads of their own.
class ListeningSpeaker {
public:
    explicit ListeningSpeaker(StreamFetcher::Behaviour first = {},
                              std::optional<StreamFetcher::Behaviour> later = StreamFetcher::Behaviour{});
    ~ListeningSpeaker();
    ListeningSpeaker(const ListeningSpeaker&) = delete;
    ListeningSpeaker& operator=(const ListeningSpeaker&) = delete;

    // The newest fetch; null before the first Play.
    StreamFetcher* fetcher();
    std::size_t fetches();
    // What the newest fetch received so far.
    std::size_t fetchedBytes();

    // The user in the speaker's app: pause and stop end the fetch as `how` says; play fetches
    // again what the speaker holds.
    void pause(StreamFetcher::Ending how = StreamFetcher::Ending::finish);
    void stop(StreamFetcher::Ending how = StreamFetcher::Ending::finish);
    void play();
    // Its fetch ends as `how` says while it goes on playing (a network hiccup).
    void loseFetch(StreamFetcher::Ending how);
    // A power blip: the fetch is reset, and the speaker comes back holding `uri` (empty:
    // nothing at all, NO_MEDIA_PRESENT), STOPPED otherwise.
    void reboot(const std::string& uri = {});

    FakeSpeaker speaker;

private:
    // With the fake's state locked: a new fetch of what it holds.
    void fetch(const FakeSpeaker::State& state);
    void endFetch(StreamFetcher::Ending how);

    const StreamFetcher::Behaviour first_;
    const std::optional<StreamFetcher::Behaviour> later_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<StreamFetcher>> fetchers_;
};

}  // namespace kelmora
