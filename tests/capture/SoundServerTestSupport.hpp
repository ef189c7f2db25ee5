#pragma once

#include "capture/audio_ring.h"
#include "dispatch/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kelmora::test {

// A temporary directory, removed with everything in it when dropped.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// One of the private sound servers of scripts/sound-servers, named by the variable that
// scripts/test sets to its pulse-protocol address, for PipeWire the one with its own socket, and
// by the name the script kills and revives it under.
struct SoundServer {
    const char* name;
    const char* variable;
    const char* script;
    const char* remoteVariable = nullptr;
    bool isPipeWire() const { return remoteVariable != nullptr; }
};
inline void PrintTo(const SoundServer& server, std::ostream* out) {
    *out << server.name;
}

// Runs each test on each private sound server, pointing libpulse (and for PipeWire libpipewire)
// at it; skips a server that is not running. Each test gets a state directory of its own
// (XDG_STATE_HOME), which the processes it starts inherit. Derived fixtures return early from
// SetUp() when IsSkipped(). Captures of the test deliver on `beatQueue`.
class SoundServerTest : public ::testing::TestWithParam<SoundServer> {
protected:
    void SetUp() override;
    bool onPipeWire() const { return GetParam().isPipeWire(); }
    const std::string& stateDirectory() const { return state_.path(); }
    // SIGKILLs the server, or starts it again in its place and waits until it answers; false
    // when scripts/sound-servers cannot do that here.
    bool killServer() const;
    bool reviveServer() const;

    SerialQueue beatQueue{"Kelmora.stream"};

private:
    TempDir state_;
};

inline auto allSoundServers() {
    return ::testing::Values(
        SoundServer{"PulseAudio", "KELMORA_TEST_PULSE_SERVER", "pulseaudio"},
        SoundServer{"PipeWire", "KELMORA_TEST_PIPEWIRE_SERVER", "pipewire", "KELMORA_TEST_PIPEWIRE_REMOTE"});
}

inline std::string soundServerName(const ::testing::TestParamInfo<SoundServer>& info) {
    return info.param.name;
}

// A child process, ended with SIGKILL and reaped when dropped unless waited for.
//
// Threads: the test's thread.
class Child {
public:
    // Runs argv[0] found on PATH; its standard output goes to a pipe (readOutput) or /dev/null.
    Child(const std::vector<std::string>& argv, bool captureOutput);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // Reads what the child wrote until `done` holds for the bytes read so far, the output ended
    // or `limit` passed.
    std::string readOutput(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit);
    void kill(int signal);
    // Reaps the child; its exit status as waitpid reports it.
    int wait();

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// Runs pactl with the given arguments and returns its output without the last line feed.
std::string pactl(const std::vector<std::string>& arguments);
std::string defaultSink();
// Index of the sink with this name, or -1.
long sinkIndex(const std::string& name);
// Index of the sink the stream of `client` (its client name) plays on, or -1.
long sinkOfClient(const std::string& client);

// Index of the stream (sink input) of `client`, or -1.
long inputOfClient(const std::string& client);
// Index of the recording stream (source output) of this name, or -1.
long recordingNamed(const std::string& name);
// Has the sound server end that recording stream, as a volume control does; false if it refused.
bool endRecording(long index);

// Polls `done` every 20 ms until it holds or `limit` passed.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

// WirePlumber's state file `name` ("restore-stream", "default-nodes") of the private PipeWire,
// as key → value; empty when there is none.
std::map<std::string, std::string> wirePlumberState(const std::string& name);

// Writes `seconds` of a sine tone as raw 32-bit float stereo.
void writeTone(const std::string& path, int sampleRate, double frequency, float amplitude, double seconds);

// Plays a raw 32-bit float stereo file into the default sink with pacat, as client `client`.
std::vector<std::string> pacatCommand(const std::string& path, int sampleRate, const std::string& client);

struct Level {
    float peak = 0;
    double frequency = 0;  // of the left channel, from its rising zero crossings
};
Level measure(const std::vector<float>& frames, int sampleRate);

// Reads the ring until `frames` frames arrived after the first audible one, or `limit` passed.
std::vector<float> collectSound(audio_ring* ring, std::size_t frames, std::chrono::milliseconds limit);

// Records `frames` frames of a source with parec, after skipping `skip` frames.
std::vector<float> recordSource(const std::string& source, int sampleRate, std::size_t frames, std::size_t skip,
                                std::chrono::milliseconds limit);

}  // namespace kelmora::test
