#pragma once

#include "platform/PulseContext.hpp"
#include "platform/PulseMainloop.hpp"
#include "platform/PulseOperation.hpp"
#include "platform/PulseStream.hpp"

#include <pulse/sample.h>

#include <memory>
#include <string>
#include <vector>

namespace kelmora {

// Plays a short sound file on the desktop's default output, for the capture self-test. The
// volume is applied to the samples themselves (PipeWire ignores a stream's requested volume),
// and the stream is never moved, so a redirect of the output does not take it along.
//
// Threads: the owner's thread (main thread); playback runs on the player's mainloop thread.
class TestSoundPlayer {
    struct Key {
        explicit Key() = default;
    };

public:
    static constexpr const char* defaultPath = "/usr/share/sounds/freedesktop/stereo/complete.oga";

    // Nothing when the file cannot be decoded or no sound server answers.
    static std::unique_ptr<TestSoundPlayer> open(const std::string& path);

    TestSoundPlayer(Key, std::vector<float> samples, int channels, int sampleRate);
    TestSoundPlayer(const TestSoundPlayer&) = delete;
    TestSoundPlayer& operator=(const TestSoundPlayer&) = delete;
    ~TestSoundPlayer();

    // Gain for the samples played from now on: 1 plays them as decoded.
    void setVolume(float volume);
    // Starts the sound from its beginning without waiting for it; a running one starts over.
    void play();
    // Ends the playback at once.
    void stop();

private:
    static void onWritable(pa_stream* stream, size_t bytes, void* self);

    PulseMainloop loop_;
    PulseContext context_;
    PulseStream stream_;
    PulseOperation drain_;
    pa_sample_spec spec_{};
    std::vector<float> samples_;
    // The samples times the volume, and how many of them went to the server; guarded by the
    // mainloop's lock.
    std::vector<float> scaled_;
    std::size_t written_ = 0;
};

}  // namespace kelmora
