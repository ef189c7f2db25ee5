#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelmora {

// Fetches a stream URL the way a speaker does: from its own address, optionally a HEAD first,
// then one GET whose body it keeps. It can stop reading or hang up after some bytes, to play
// a slow or vanished speaker.
//
// Threads: fetching runs on a thread of its own; every public member may be called from any thread.
class StreamFetcher {
public:
    struct Behaviour {
        bool headFirst = false;
        std::optional<std::size_t> stopReadingAfter;  // keep the connection open, read no more
        std::optional<std::size_t> disconnectAfter;   // close the connection
    };

    // `url` as a speaker gets it: http://… or x-rincon-mp3radio://…
    StreamFetcher(std::string sourceAddress, std::string url, Behaviour behaviour);
    ~StreamFetcher();
    StreamFetcher(const StreamFetcher&) = delete;
    StreamFetcher& operator=(const StreamFetcher&) = delete;

    std::string responseHead() const;
    std::vector<std::uint8_t> body() const;
    std::size_t bodySize() const;
    bool ended() const { return ended_; }  // the server closed the stream or we hung up

private:
    void run();
    bool exchange(const std::string& method, bool keepBody);

    const std::string source_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::string path_;
    const Behaviour behaviour_;

    mutable std::mutex mutex_;
    std::string head_;
    std::vector<std::uint8_t> body_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace kelmora
