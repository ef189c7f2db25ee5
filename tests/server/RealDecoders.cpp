/*
 * Runs command-line decoders as child processes and turns their raw output into integers that
 * tests can compare with what was sent. A decode builds the command line, spawns it with its
 * streams redirected to files, waits for the exit status, and only then reads the files back.
 * Samples of different widths go through one conversion that brings them to the stream's own
 * depth.
 */
#include "tests/server/RealDecoders.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

// POSIX leaves it to the program to declare this; the child inherits the environment through it.
extern char** environ;

namespace kelmora::test {

// `arguments` is taken by value because argv needs writable pointers, which stay valid until the
// spawn returns. The first argument must be a full path, as posix_spawn does not search PATH.
Program::Program(std::vector<std::string> arguments, const std::filesystem::path& output,
                 const std::filesystem::path& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child sees end of file at once instead of sharing the test's standard input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // On failure pid_ returns to -1, so wait() reports -1 and the destructor has nothing to kill.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Program::~Program() {
    // The check matters: kill() with -1 would signal every process it may reach. A child that
    // wait() has reaped is also skipped, since its pid may be in use again.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Polls every 10 ms. After a timeout the child keeps running until the destructor kills it or a
// further wait() reaps it. Once a status has been returned, another call gives -1.
int Program::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Death by a signal is reported as shells do: SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string name(Decoder decoder) {
    switch (decoder) {
        case Decoder::ffmpeg:
            return "ffmpeg";
        case Decoder::libFLAC:
            return "libFLAC";
        case Decoder::gstreamer:
            return "GStreamer";
    }
    return "?";
}

namespace {

// Little-endian integers of `width` bytes, sign-extended, shifted right by `shift`.
std::vector<std::int32_t> integers(const std::string& raw, std::size_t width, int shift) {
    // Bytes of an incomplete last sample are dropped.
    std::vector<std::int32_t> values(raw.size() / width);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t value = 0;
        // The bytes fill the word from the top, so the sample's sign bit lands in bit 31. For
        // width 3 the shifts are 8, 16 and 24.
        for (std::size_t byte = 0; byte < width; ++byte)
            value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(raw[width * i + byte]))
                     << (8 * (4 - width + byte));
        // The signed shift brings the value down and copies the sign: bytes 56 34 12 become
        // 0x12345600, then 0x123456, while FF FF FF becomes -1.
        values[i] = static_cast<std::int32_t>(value) >> (8 * (4 - width) + shift);
    }
    return values;
}

std::vector<std::string> command(Decoder decoder, const std::filesystem::path& stream,
                                 const std::filesystem::path& raw) {
    switch (decoder) {
        case Decoder::ffmpeg:
            return {"/usr/bin/ffmpeg", "-nostdin", "-v",    "error",   "-y",        "-i",
                    stream.string(),   "-f",       "s32le", "-acodec", "pcm_s32le", raw.string()};
        case Decoder::libFLAC:
            return {"/usr/bin/flac",      "--decode",        "--silent",      "--force",
                    "--force-raw-format", "--endian=little", "--sign=signed", "--output-name=" + raw.string(),
                    stream.string()};
        case Decoder::gstreamer:
            // No shell is involved, so each "!" is passed as an argument of its own.
            return {"/usr/bin/gst-launch-1.0",
                    "-q",
                    "filesrc",
                    "location=" + stream.string(),
                    "!",
                    "flacparse",
                    "!",
                    "flacdec",
                    "!",
                    "audioconvert",
                    "!",
                    "audio/x-raw,format=S32LE",
                    "!",
                    "filesink",
                    "location=" + raw.string()};
    }
    return {};
}

}  // namespace

Decoded decode(Decoder decoder, const std::filesystem::path& stream, int bits) {
    // The decoder's name keeps the results of several decoders for one stream apart.
    const std::filesystem::path raw = stream.string() + "." + name(decoder) + ".raw";
    const std::filesystem::path errors = stream.string() + "." + name(decoder) + ".err";
    Decoded decoded;
    {
        // The inner scope ends the child before its files are read, even when wait() timed out.
        Program program(command(decoder, stream, raw), stream.string() + ".out", errors);
        decoded.status = program.wait();
    }
    decoded.errors = slurp(errors);
    // With 32-bit output a 16-bit stream is shifted down by 16 and a 24-bit one by 8.
    const std::string bytes = slurp(raw);
    // flac writes the stream's own depth; ffmpeg and GStreamer were asked for 32 bits.
    decoded.samples = decoder == Decoder::libFLAC ? integers(bytes, 3, 0) : integers(bytes, 4, 32 - bits);
    return decoded;
}

// Nothing is decoded to a file, so `samples` stays empty.
Decoded checkWithLibFLAC(const std::filesystem::path& stream) {
    const std::filesystem::path errors = stream.string() + ".test.err";
    Decoded result;
    {
        Program program({"/usr/bin/flac", "--test", "--silent", stream.string()}, stream.string() + ".test.out",
                        errors);
        result.status = program.wait();
    }
    result.errors = slurp(errors);
    return result;
}

}  // namespace kelmora::test
