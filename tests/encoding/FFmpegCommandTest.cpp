/*
 * Pins down how ffmpeg is found and called: the list of places to look, the rule that picks one of
 * them, and the exact command line. The order of the list is the order of preference. The picking
 * rule is tried on real files in a temporary directory, so it does not depend on what the machine
 * has installed.
 */
#include "encoding/Encoder.hpp"
#include "encoding/FFmpegCommand.hpp"
#include "tests/encoding/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kelmora {
namespace {

TEST(FFmpegCommandTest, CandidatesAreBesideTheExecutableThenTheFixedPaths) {
    const auto candidates = FFmpegCommand::candidates();
    ASSERT_EQ(candidates.size(), 4u);
    // /proc/self/exe links to the running program, here the test binary, so the expected folder
    // does not depend on the working directory.
    EXPECT_EQ(candidates[0], (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ffmpeg").string());
    EXPECT_EQ(candidates[1], "/opt/homebrew/bin/ffmpeg");
    EXPECT_EQ(candidates[2], "/usr/local/bin/ffmpeg");
    EXPECT_EQ(candidates[3], "/usr/bin/ffmpeg");
}

TEST(FFmpegCommandTest, LocateTakesTheFirstExecutableFileInOrder) {
    test::TempDir dir;
    // Never created, so it stands for a place where nothing is installed.
    const auto bundled = (dir.path() / "bundle" / "ffmpeg").string();
    const auto homebrew = dir.script("homebrew-ffmpeg", "exit 0").string();
    const auto local = dir.script("local-ffmpeg", "exit 0").string();
    const auto plain = (dir.path() / "plain-ffmpeg").string();
    std::ofstream(plain) << "not executable";
    const auto directory = (dir.path() / "directory-ffmpeg").string();
    std::filesystem::create_directory(directory);
    // For a directory the execute bit means it may be entered, so a check of permissions alone
    // would accept it; directories have to be ruled out separately.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all);

    EXPECT_EQ(FFmpegCommand::locate({bundled, homebrew, local}), homebrew);
    EXPECT_EQ(FFmpegCommand::locate({bundled, plain, directory, local}), local);
    // Both would do, so the place in the list decides, not the name.
    EXPECT_EQ(FFmpegCommand::locate({local, homebrew}), local);
    try {
        FFmpegCommand::locate({bundled, plain, directory});
        FAIL() << "found something";
    } catch (const SonosError& error) {
        EXPECT_EQ(error.failure().kind, ErrorKind::ffmpegNotInstalled);
    }
}

TEST(FFmpegCommandTest, ArgumentsCarryTheCaptureRateInTwelfthPlaceAndEncodeAt48000) {
    // Options before -i describe the input and those after it the output, hence two -ar. Raw f32le
    // has no header, so rate and channels must be given. -nostdin keeps ffmpeg from taking samples
    // for keyboard commands. Without the bit reservoir an MP3 frame can be decoded without earlier
    // ones, and without ID3 tag and Xing header the stream starts with audio. -flush_packets sends
    // each packet on at once.
    const std::vector<std::string> expected = {"-hide_banner",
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
                                               "44100",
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
    EXPECT_EQ(FFmpegCommand::arguments(44100), expected);
    // The index matters here: 48000 also stands at index 20, as the output rate.
    EXPECT_EQ(FFmpegCommand::arguments(48000)[11], "48000");
}

}  // namespace
}  // namespace kelmora
