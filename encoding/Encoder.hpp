#pragma once

#include "dispatch/Beat.hpp"
#include "dispatch/BlockPool.hpp"
#include "dispatch/ReadSource.hpp"
#include "dispatch/RepeatingTimer.hpp"
#include "dispatch/SerialQueue.hpp"
#include "encoding/ErrorTail.hpp"
#include "encoding/StreamSink.hpp"
#include "platform/ChildProcess.hpp"
#include "platform/PipeEnd.hpp"
#include "protocol/AudioFormat.hpp"
#include "protocol/Failure.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct audio_ring;

namespace kelmora {

// Moves audio from the capture's frame ring to the stream's listeners. The pump on the stream
// queue runs on the capture's beat, in the wake-up that received the frames (and, as a safety
// net, after 50 ms without any), drains up to 4 × 1024 frames per run and, by format, hands
// 16-bit PCM to the sink (WAV), 24-bit samples for the stream's one FLAC encoder (FLAC), or
// writes the raw floats into an ffmpeg child whose MP3 output goes to the sink (MP3).
//
// Threads: create(), snapshot() and stop() from any thread except the stream queue (they hop
// onto it synchronously); locate() from any thread. Everything else happens on the queue.
// stop() must be called before the ring is destroyed; the queue must outlive the encoder.
class Encoder : public std::enable_shared_from_this<Encoder> {
    struct Passkey {};

public:
    struct Stats {
        // Bytes of encoded audio: WAV — PCM bytes produced, listened to or not; FLAC — FLAC
        // bytes produced once for all listeners (none while nobody listens); MP3 — bytes read
        // from the child.
        std::uint64_t encoded = 0;
        // The first fatal problem; once present the pump does nothing more.
        std::optional<Failure> issue;
    };

    // Where the frames come from: the ring, and the beat the capture fires on the stream queue
    // after writing into it (none: the pump runs on its safety net only). Both must outlive the
    // encoder's stop().
    struct Source {
        audio_ring* ring = nullptr;
        Beat* beat = nullptr;
    };

    // The ffmpeg to use for MP3 (see FFmpegCommand::candidates). Throws SonosError.
    static std::string locate();

    // `executable` is needed for MP3 only. Throws SonosError (for a failed launch, with the
    // system's description of the cause).
    // `server` is the stream server behind a StreamServerSink in the application.
    static std::shared_ptr<Encoder> create(SerialQueue& queue, std::shared_ptr<StreamSink> server,
                                           std::optional<std::string> executable, Source source,
                                           std::int32_t sampleRate, std::int32_t bufferMS, AudioFormat format);

    Encoder(Passkey, SerialQueue& queue, std::shared_ptr<StreamSink> server, Source source, std::int32_t sampleRate,
            std::int32_t bufferMS, AudioFormat format);
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    Stats snapshot();
    // Ends pumping and the child (its input closed, then asked to end; it is reaped, or killed
    // after a grace period, later on the queue: nothing waits for it); the ring is not touched
    // afterwards. Idempotent.
    void stop();

private:
    static constexpr std::size_t framesPerRead = 1024;
    static constexpr int roundsPerRun = 4;

    void startFFmpeg(const std::string& executable, std::int32_t sampleRate);
    void startPump();
    void onBeat();
    void feed();
    void feedRounds();
    void sendPCM(std::size_t count);
    bool sendFLAC(std::size_t frames);
    bool writeStep();
    void readOutput(bool isError);
    void childEnded();
    void stopOnQueue();
    std::function<void()> onQueue(void (Encoder::*handler)());

    SerialQueue* queue_;
    std::shared_ptr<StreamSink> server_;
    Source source_;  // not owned
    std::size_t limit_;
    AudioFormat format_;

    // Released in reverse order: sources cancelled, input closed, output ends closed, then the
    // child killed and reaped if it still runs.
    ChildProcess process_;
    PipeEnd errors_;  // read end of the child's standard error
    PipeEnd output_;  // read end of the child's standard output
    PipeEnd input_;   // write end of the child's standard input
    std::optional<ReadSource> exitWatcher_;
    std::optional<ReadSource> errorReader_;
    std::optional<ReadSource> reader_;
    std::optional<RepeatingTimer> safetyNet_;

    BlockPool blocks_;
    std::array<std::int32_t, 2 * framesPerRead> pcm24_{};
    std::array<float, 2 * framesPerRead> samples_{};
    std::array<std::uint8_t, 8192> received_{};
    std::size_t cursor_ = 0;  // MP3: bytes of `samples_` already written to the child
    std::size_t end_ = 0;     // MP3: end of the bytes still to be written
    Stats stats_;
    ErrorTail stderr_;
    bool stopping_ = false;
};

}  // namespace kelmora
