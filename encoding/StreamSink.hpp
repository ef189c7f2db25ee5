#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelmora {

// Where the encoder hands its output: the stream server in the application, a recording
// double in tests. Called only on the stream queue.
class StreamSink {
public:
    virtual ~StreamSink() = default;

    using Block = std::shared_ptr<const std::vector<std::uint8_t>>;

    // One run of the encoder begins: the listeners' backlogs are looked at before the audio of
    // this run is added.
    virtual void deliveryBegins() = 0;

    // The same bytes to every streaming client (WAV blocks, MP3 pieces); built once, shared by
    // every connection.
    virtual void broadcast(Block block) = 0;
    // `frames` interleaved stereo frames of 24-bit values, encoded once for every listener;
    // returns the number of FLAC bytes produced. Throws SonosError when the encoder fails.
    virtual std::uint64_t broadcastFLAC(const std::int32_t* samples, std::size_t frames) = 0;
};

}  // namespace kelmora
