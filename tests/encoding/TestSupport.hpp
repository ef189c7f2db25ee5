#pragma once

#include "capture/audio_ring.h"
#include "encoding/StreamSink.hpp"
#include "protocol/SonosError.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace kelmora::test {

// A ring owned by the test, destroyed after the encoder that reads it has stopped.
struct RingDeleter {
    void operator()(audio_ring* ring) const { audio_ring_destroy(ring); }
};
using Ring = std::unique_ptr<audio_ring, RingDeleter>;
Ring makeRing(std::size_t capacity);

// Writes `count` frames whose left sample is (first + i) / 32767 and right sample its negation,
// so that every 16-bit frame tells its position.
void writeNumberedFrames(audio_ring* ring, int first, int count);

// Records what the encoder hands over. Used only on the stream queue.
class RecordingSink : public StreamSink {
public:
    void deliveryBegins() override { ++runs; }
    void broadcast(Block block) override {
        blocks.push_back(*block);
        if (afterBlock) afterBlock();
    }
    std::uint64_t broadcastFLAC(const std::int32_t* samples, std::size_t frames) override {
        flacSamples.insert(flacSamples.end(), samples, samples + 2 * frames);
        ++flacCalls;
        if (flacFailure) throw SonosError(*flacFailure);
        if (flacOutOfMemory) throw std::bad_alloc();
        return flacResult;
    }

    std::vector<std::vector<std::uint8_t>> blocks;
    int runs = 0;
    std::function<void()> afterBlock;
    std::vector<std::int32_t> flacSamples;
    int flacCalls = 0;
    std::uint64_t flacResult = 0;
    std::optional<ErrorKind> flacFailure;
    bool flacOutOfMemory = false;
};

// Polls `condition` until it holds or `limit` passes; true when it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes an executable shell script.
    std::filesystem::path script(const std::string& name, const std::string& body) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);

// Runs a program to its end and returns what it wrote to standard output.
std::string runAndCapture(const std::string& executable, const std::vector<std::string>& arguments);

}  // namespace kelmora::test
