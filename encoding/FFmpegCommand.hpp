#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelmora {

// Where the MP3 encoder program is looked for and how it is called. Any thread.
class FFmpegCommand {
public:
    // In order: an "ffmpeg" beside the application's own executable (the copy shipped with
    // the application), "/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg".
    // The search path of the environment is never consulted.
    static std::vector<std::string> candidates();

    // The first candidate that is an executable regular file. Throws SonosError when none is.
    static std::string locate(const std::vector<std::string>& candidates);

    // Raw 32-bit float little-endian stereo at `sampleRate` on standard input; an MP3
    // elementary stream (no ID3 tag, no Xing frame, no bit reservoir) at 48000 Hz, stereo,
    // 160 kbit/s on standard output, every packet flushed at once.
    static std::vector<std::string> arguments(std::int32_t sampleRate);
};

}  // namespace kelmora
