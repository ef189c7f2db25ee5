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
// then one GET whose body it keeps. It can stop reading or hang up after some bytes, or when
// told, to play a slow, vanished or stopped speaker.
//
// Threads: fetching runs on a thread of its own; every public member may be called from any thread.
class StreamFetcher {
public:
    // How a fetch ends when it is made to.
    enum class Ending {
        close,   // the socket is closed with audio unread, as a speaker simply hangs up: a reset
        finish,  // the speaker ends its side first, then closes
        reset,   // a reset and nothing else
        stall,   // the connection stays open and nothing is read any more
    };
    struct Behaviour {
        bool headFirst = false;
        std::optional<std::size_t> stopReadingAfter;  // keep the connection open, read no more
        std::optional<std::size_t> disconnectAfter;   // close the connection
        int receiveBuffer = 0;                        // > 0: the socket's receive buffer, set before connecting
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
    // Ends the fetch now, the way `how` says (when it still runs).
    void end(Ending how);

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
    std::atomic<int> ending_{-1};  // an Ending to carry out, or -1
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace kelmora
