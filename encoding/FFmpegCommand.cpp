/*
 * Finds an ffmpeg binary through a fixed, ordered list of paths and builds the arguments that make
 * it a pipe-to-pipe MP3 converter. The list is passed from one step to the next, and no state is
 * kept between calls.
 */
#include "encoding/FFmpegCommand.hpp"

#include "protocol/SonosError.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <system_error>

namespace kelmora {

namespace {

// stat() follows symbolic links, so a link to a regular file counts. The file type is tested
// because a directory can also pass X_OK.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> FFmpegCommand::candidates() {
    std::vector<std::string> list;
    std::error_code error;
    // With the error_code overload a failed read throws nothing; the list then just lacks its
    // first entry.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) list.push_back((self.parent_path() / "ffmpeg").string());
    list.insert(list.end(), {"/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"});
    return list;
}

std::string FFmpegCommand::locate(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        if (isExecutableFile(candidate)) return candidate;
    }
    throw SonosError(ErrorKind::ffmpegNotInstalled);
}

std::vector<std::string> FFmpegCommand::arguments(std::int32_t sampleRate) {
    // Order matters: options before "-i" describe the headerless input, later ones the output.
    // Hence "-ar" twice: at 44100 the first declares the incoming rate, the second has ffmpeg
    // resample to 48000.
    return {"-hide_banner",
            "-loglevel",
            "error",
            "-nostdin",
            "-probesize",
            "32",
            "-analyzeduration",
            "0",
            "-f",
            "f32le",
            "-ar",
            std::to_string(sampleRate),
            "-ac",
            "2",
            "-blocksize",
            "4096",
            "-i",
            "pipe:0",
            "-vn",
            "-ar",
            "48000",
            "-ac",
            "2",
            "-c:a",
            "libmp3lame",
            "-b:a",
            "160k",
            "-reservoir",
            "0",
            "-id3v2_version",
            "0",
            "-write_xing",
            "0",
            "-flush_packets",
            "1",
            "-f",
            "mp3",
            "pipe:1"};
}

}  // namespace kelmora
