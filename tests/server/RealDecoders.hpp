#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmora::test {

// A child program with its output and errors in files.
class Program {
public:
    Program(std::vector<std::string> arguments, const std::filesystem::path& output,
            const std::filesystem::path& errors);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The exit status, or -1 when it did not end in time.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    pid_t pid_ = -1;
};

std::string slurp(const std::filesystem::path& path);

// What a real decoder made of a stream file: interleaved stereo samples as integers of the
// stream's bit depth, its exit status and what it wrote to standard error.
struct Decoded {
    std::vector<std::int32_t> samples;
    int status = -1;
    std::string errors;
};

enum class Decoder { ffmpeg, libFLAC, gstreamer };
std::string name(Decoder decoder);

// Decodes `stream` with `decoder` (libFLAC and GStreamer: FLAC only), writing its output beside
// the stream. `bits` is the stream's sample depth, 16 or 24.
Decoded decode(Decoder decoder, const std::filesystem::path& stream, int bits);

// Runs `flac --test` on the stream: its exit status and complaints.
Decoded checkWithLibFLAC(const std::filesystem::path& stream);

}  // namespace kelmora::test
