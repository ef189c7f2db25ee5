#pragma once

// A fake speaker that starts fetching whatever it is told to play, as a real one does on Play,
// in a household where it is alone in the room "Küche". Any thread.

#include "tests/app/AppTestEnvironment.hpp"
#include "tests/session/StreamFetcher.hpp"
#include "tests/support/FakeSpeaker.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace kelmora::testing {

class ListeningSpeaker {
public:
    ListeningSpeaker() {
        speaker.setTopology(soloTopology(speaker));
        speaker.react("Play", FakeSpeaker::Reaction::normal().changing([this](FakeSpeaker::State& state) {
            std::lock_guard lock(mutex_);
            fetchers_.push_back(
                std::make_unique<StreamFetcher>(speaker.address(), state.currentURI, StreamFetcher::Behaviour{}));
        }));
    }
    ~ListeningSpeaker() {
        std::lock_guard lock(mutex_);
        fetchers_.clear();
    }

    // The newest fetch; null before the first Play.
    StreamFetcher* fetcher() {
        std::lock_guard lock(mutex_);
        return fetchers_.empty() ? nullptr : fetchers_.back().get();
    }
    std::size_t fetchedBytes() {
        auto* newest = fetcher();
        return newest ? newest->bodySize() : 0;
    }

    FakeSpeaker speaker;

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<StreamFetcher>> fetchers_;
};

}  // namespace kelmora::testing
