/*
 * Drives a real sound server from the tests, mostly through command-line tools run as child
 * processes. SetUp selects the server by environment variables, which the children inherit, so it
 * must come before any helper that talks to a server. Text from pactl is parsed for sinks and
 * streams, while pacat and parec play and record raw stereo floats that measure turns into a level
 * and a frequency. Ending a recording goes through libpulse directly. Most changes on a server
 * take effect late, which is why callers poll with eventually.
 */
#include "tests/capture/SoundServerTestSupport.hpp"

#include "platform/PulseContext.hpp"
#include "platform/PulseMainloop.hpp"
#include "platform/PulseOperation.hpp"

#include <pulse/introspect.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

// POSIX leaves this declaration to the program. Handing it to posix_spawnp passes on the
// PULSE_SERVER that SetUp chose.
extern char** environ;

namespace kelmora::test {

namespace {

using Clock = std::chrono::steady_clock;

// True only when the script ran and exited with 0; an unset script variable or death by a signal
// counts as failure.
bool runSoundServers(const std::string& command, const std::string& server) {
    const char* script = std::getenv("KELMORA_SOUND_SERVERS");
    if (!script || !*script) return false;
    Child child({script, command, server}, false);
    const int status = child.wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Bytes of an incomplete last float are dropped: 10 bytes give 2 values. Skipping as many values
// as there are, or more, gives an empty result.
std::vector<float> toFloats(const std::string& bytes, std::size_t skipFloats) {
    const std::size_t count = bytes.size() / sizeof(float);
    std::vector<float> values(count);
    std::memcpy(values.data(), bytes.data(), count * sizeof(float));
    if (skipFloats >= values.size()) return {};
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(skipFloats));
    return values;
}

}  // namespace

// GTEST_SKIP returns from this function only, so a derived SetUp has to check IsSkipped() before
// it goes on.
void SoundServerTest::SetUp() {
    const char* address = std::getenv(GetParam().variable);
    if (!address || !*address) {
        GTEST_SKIP() << GetParam().name << " is not running for the tests (" << GetParam().variable
                     << " is empty; scripts/sound-servers start provides it)";
    }
    setenv("PULSE_SERVER", address, 1);
    const char* remote = GetParam().remoteVariable ? std::getenv(GetParam().remoteVariable) : nullptr;
    if (remote && *remote) {
        setenv("PIPEWIRE_REMOTE", remote, 1);
    } else {
        // The variable outlives a test within the process, so a value left by an earlier one must
        // not reach a server without a remote of its own.
        unsetenv("PIPEWIRE_REMOTE");
    }
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
}

bool SoundServerTest::killServer() const {
    return runSoundServers("kill", GetParam().script);
}

bool SoundServerTest::reviveServer() const {
    return runSoundServers("revive", GetParam().script);
}

// Standard input is always /dev/null, and standard output is either the pipe or /dev/null.
// Standard error is inherited, so a tool's messages show up in the test's own output.
Child::Child(const std::vector<std::string>& argv, bool captureOutput) {
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (captureOutput) {
        // Close-on-exec keeps both pipe ends out of other children, where a copy of the write end
        // would hold back the end of file. The dup2 below gives this child a descriptor 1 without
        // that flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (captureOutput) {
        // The parent's copy of the write end must go, or readOutput would never see the end of
        // file after the child exits.
        close(pipeFds[1]);
        output_ = pipeFds[0];
    }
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot run " + argv[0]);
    }
}

// A child still running is killed and then reaped, so none is left as a zombie. After wait() the
// pid is -1 and no signal goes to a pid that may since belong to another process.
Child::~Child() {
    if (output_ >= 0) close(output_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

// Ends when done accepts the bytes, at the limit, at end of file or on a read error; the caller
// tells these apart by what it got. Each call starts with an empty string, and bytes read beyond
// what done needed are returned too.
std::string Child::readOutput(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) {
    std::string bytes;
    const auto deadline = Clock::now() + limit;
    while (!done(bytes) && Clock::now() < deadline) {
        pollfd fd{output_, POLLIN, 0};
        // The deadline can pass between the loop's check and this line. Clamping to 0 matters
        // because poll takes a negative timeout as waiting without end.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) continue;
        char chunk[16384];
        const ssize_t n = read(output_, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

void Child::kill(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

// Returns the raw status for WIFEXITED and the like. The child is reaped once; a further call
// returns 0 at once.
int Child::wait() {
    int status = 0;
    if (pid_ > 0) {
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    return status;
}

// The condition is never true, so this reads until pactl closes its output or 10 seconds pass. The
// exit status is dropped: callers judge by the text. One trailing newline is removed, so the index
// load-module prints can go straight into unload-module.
std::string pactl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child child(argv, true);
    std::string output = child.readOutput([](const std::string&) { return false; }, std::chrono::seconds(10));
    child.wait();
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

std::string defaultSink() {
    return pactl({"get-default-sink"});
}

// Each line starts with index and name, separated by a tab: "3", "speakers" gives 3. The whole
// name must match; -1 means no such sink.
long sinkIndex(const std::string& name) {
    std::istringstream lines(pactl({"list", "short", "sinks"}));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        long index = -1;
        std::string sinkName;
        if (fields >> index >> sinkName && sinkName == name) return index;
    }
    return -1;
}

namespace {

// A stream of `client` (a sink input, or a source output) and the device it is on; -1 where
// there is none.
std::pair<long, long> streamOfClient(const std::string& client, bool recording = false,
                                     const std::string& key = "application.name") {
    // "Sink Input #N", then "Sink: S", then among the properties application.name = "client"
    // (or another key); the same with "Source Output #N" and "Source: S".
    const std::string stream = recording ? "Source Output #" : "Sink Input #";
    const std::string device = recording ? "Source: " : "Sink: ";
    std::istringstream lines(pactl({"list", recording ? "source-outputs" : "sink-inputs"}));
    long index = -1;
    long on = -1;
    for (std::string line; std::getline(lines, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        const std::string text = line.substr(start);
        // Both numbers are remembered from the latest lines that carried them, and the properties
        // come after them in each stream's block. "Sink Input #12", "Sink: 3" and then the
        // matching property give {12, 3}.
        if (text.rfind(stream, 0) == 0) index = std::strtol(text.c_str() + stream.size(), nullptr, 10);
        if (text.rfind(device, 0) == 0) on = std::strtol(text.c_str() + device.size(), nullptr, 10);
        // The whole line is compared, so "kelmora-pin" does not match a client named
        // "kelmora-pinned". With several matching streams the first one listed wins.
        if (text == key + " = \"" + client + "\"") return {index, on};
    }
    return {-1, -1};
}

}  // namespace

long sinkOfClient(const std::string& client) {
    return streamOfClient(client).second;
}

long inputOfClient(const std::string& client) {
    return streamOfClient(client).first;
}

// Recordings are looked up by the stream's media.name, not by the application's name as in the two
// functions above.
long recordingNamed(const std::string& name) {
    return streamOfClient(name, true, "media.name").first;
}

// True means that the server acknowledged the request within the limits, not that the stream has
// already gone from its list.
bool endRecording(long index) {
    PulseMainloop loop;
    if (!loop.start()) return false;
    bool ended = false;
    {
        PulseMainloop::Lock lock(loop);
        PulseContext context(loop, "kelmora-test");
        if (context.connect(std::chrono::seconds(5)) == 0) {
            // The callback has no captures so that it converts to the C function pointer libpulse
            // takes; the result travels through the user pointer. The flag is declared outside the
            // block and so outlives the context that may write to it.
            const auto onDone = [](pa_context*, int success, void* user) { *static_cast<bool*>(user) = success != 0; };
            PulseOperation kill(
                pa_context_kill_source_output(context.get(), static_cast<std::uint32_t>(index), onDone, &ended));
            if (context.await(std::move(kill), std::chrono::seconds(5)) != 0) ended = false;
        }
    }
    loop.stop();
    return ended;
}

// The condition is checked before the clock, so it runs at least once even with a limit of 0, and
// once more after the last sleep. The limit does not interrupt a slow condition.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmora-capture-test.XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the path is taken from it only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path_, ignored);
}

// Empty when the variable is unset, the address is no unix: path or the file cannot be read. From
// "unix:/tmp/x/pulse/native" the runtime directory becomes /tmp/x.
std::map<std::string, std::string> wirePlumberState(const std::string& name) {
    std::map<std::string, std::string> state;
    const char* address = std::getenv("KELMORA_TEST_PIPEWIRE_SERVER");
    if (!address || std::string_view(address).substr(0, 5) != "unix:") return state;
    // The server's socket is <runtime>/pulse/native; WirePlumber's home is the runtime directory.
    const std::filesystem::path runtime = std::filesystem::path(address + 5).parent_path().parent_path();
    std::ifstream file(runtime / ".local/state/wireplumber" / name);
    for (std::string line; std::getline(file, line);) {
        // Splits at the first equals sign, so a value may contain more of them; lines without one,
        // such as a section header, are skipped.
        const auto equals = line.find('=');
        if (equals != std::string::npos) state[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return state;
}

// Writes interleaved stereo with the same sample on both sides and no header. 30 seconds at 48000
// Hz are 1,440,000 frames, or 11,520,000 bytes.
void writeTone(const std::string& path, int sampleRate, double frequency, float amplitude, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / sampleRate));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
}

// The file carries no header, so rate, format and channels here must agree with what writeTone
// wrote. The client name is what streamOfClient later finds as application.name.
std::vector<std::string> pacatCommand(const std::string& path, int sampleRate, const std::string& client) {
    return {"pacat",
            "--playback",
            "--raw",
            "--format=float32le",
            "--rate=" + std::to_string(sampleRate),
            "--channels=2",
            "--client-name=" + client,
            path};
}

// The peak covers both channels. The frequency counts upward zero crossings in the first channel
// only, hence the even indices and the step back by two.
Level measure(const std::vector<float>& frames, int sampleRate) {
    Level level;
    std::size_t rising = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        level.peak = std::max(level.peak, std::fabs(frames[i]));
        if (i % 2 == 0 && i >= 2 && frames[i - 2] < 0 && frames[i] >= 0) ++rising;
    }
    // 9600 frames at 48000 Hz last 0.2 s; about 200 crossings then give 1000 Hz, and one crossing
    // more or less shifts the result by 5 Hz.
    const double seconds = static_cast<double>(frames.size() / 2) / sampleRate;
    if (seconds > 0) level.frequency = static_cast<double>(rising) / seconds;
    return level;
}

// Takes frames as they arrive and drops the silence before the first sound; later silence is kept.
// At the limit it returns what it has, so callers check the size.
std::vector<float> collectSound(audio_ring* ring, std::size_t frames, std::chrono::milliseconds limit) {
    std::vector<float> sound;
    std::vector<float> chunk(2 * 8192);
    const auto deadline = Clock::now() + limit;
    while (sound.size() < 2 * frames && Clock::now() < deadline) {
        const std::size_t got = audio_ring_read(ring, chunk.data(), 8192, SIZE_MAX);
        std::size_t from = 0;
        if (sound.empty()) {
            while (from < 2 * got && std::fabs(chunk[from]) <= 1e-4f)
                ++from;
            // Steps back to the start of the frame: if sound begins at sample 5, the right side of
            // frame 2, copying starts at 4. Otherwise left and right would be swapped from there
            // on.
            from -= from % 2;
        }
        sound.insert(sound.end(), chunk.begin() + static_cast<std::ptrdiff_t>(from),
                     chunk.begin() + static_cast<std::ptrdiff_t>(2 * got));
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (sound.size() > 2 * frames) sound.resize(2 * frames);
    return sound;
}

// The first skip frames are thrown away, and fewer than the wanted frames come back if the limit
// is reached. parec records until stopped, so the end of this function kills it through Child's
// destructor.
std::vector<float> recordSource(const std::string& source, int sampleRate, std::size_t frames, std::size_t skip,
                                std::chrono::milliseconds limit) {
    Child parec({"parec", "--device=" + source, "--raw", "--format=float32le", "--rate=" + std::to_string(sampleRate),
                 "--channels=2", "--latency-msec=20"},
                true);
    // Counted in bytes, two floats per frame: 4800 frames after 2400 skipped ones need 57,600
    // bytes.
    const std::size_t wanted = (frames + skip) * 2 * sizeof(float);
    const std::string bytes = parec.readOutput([&](const std::string& got) { return got.size() >= wanted; }, limit);
    std::vector<float> values = toFloats(bytes, 2 * skip);
    if (values.size() > 2 * frames) values.resize(2 * frames);
    return values;
}

}  // namespace kelmora::test
