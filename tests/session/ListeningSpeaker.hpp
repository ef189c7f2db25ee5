#pragma once

#include "tests/session/StreamFetcher.hpp"
#include "tests/support/FakeSpeaker.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelmora {

// A fake speaker that is its own group ("Küche") and starts fetching whatever it was told to
// play, as a real one does on Play: the first fetch as `first` says, later ones as `later` says
// (none: a speaker that never comes back).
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

    FakeSpeaker speaker;

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<StreamFetcher>> fetchers_;
};

}  // namespace kelmora
