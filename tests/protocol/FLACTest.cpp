/*
 * Checks the FLAC encoder, the frame renumbering and the library loader, partly on raw bytes and
 * partly by letting the flac command-line tool decode the result. Most encoder tests feed sine()
 * samples to an encoder, collect its output in a Frames sink and read header fields or frame
 * numbers from it. The decoding tests write the stream header followed by the frames to a
 * temporary directory and compare the decoded samples with the input. Failures of the library are
 * provoked with fake libraries, one of which has a switch that chooses the failing step. The
 * decoding tests need flac on the search path.
 */
#include "platform/DynamicLibrary.hpp"
#include "protocol/FLACEncoder.hpp"
#include "protocol/FLACFrame.hpp"
#include "protocol/FLACLibrary.hpp"
#include "protocol/SonosError.hpp"
#include "tests/support/FailureValues.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable; run() hands it to the child as its
// environment.
extern char** environ;

namespace kelmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Loaded on first use and kept until the process ends, so the tests share one copy.
std::shared_ptr<const FLACLibrary> systemLibrary() {
    static const auto library = std::make_shared<const FLACLibrary>();
    return library;
}

// Gives `unknown` when nothing is thrown, so a missing error shows as a mismatch with the expected
// kind. Exceptions of other types pass through and fail the test.
ErrorKind kindOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SonosError& error) {
        return error.failure().kind;
    }
    return ErrorKind::unknown;
}

// Interleaved 24-bit stereo: a sine on the left, its inverse on the right.
std::vector<std::int32_t> sine(std::size_t frames, int rate) {
    // The peak is half of 8388607, the largest 24-bit value, so both a sample and its negation
    // stay well in range. The opposite signs make swapped channels visible.
    std::vector<std::int32_t> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = 0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / rate);
        samples.push_back(static_cast<std::int32_t>(std::lround(value * 8388607.0)));
        samples.push_back(-samples.back());
    }
    return samples;
}

// Reads a big-endian bit field, counting bit 0 as the top bit of byte 0. Bit 164, for example,
// lies in byte 20 and is shifted down by 7 - 4 = 3. The result holds at most 64 bits, and at()
// throws if the field runs past the end.
std::uint64_t bits(const Bytes& bytes, std::size_t firstBit, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t bit = firstBit; bit < firstBit + count; ++bit) {
        value = (value << 1) | ((bytes.at(bit / 8) >> (7 - bit % 8)) & 1u);
    }
    return value;
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelmora-flac-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so afterwards `pattern`
        // holds the name of the new directory.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        // The overload with an error code does not throw for a failed removal, which would be
        // fatal in a destructor.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    // With two copies, the first one destroyed would remove the directory under the other.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Returns the exit status, or -1 if the program could not be started or waited for or was ended by
// a signal. The arguments are taken by value because argv needs writable strings that last through
// the call.
int run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The array must end in a null pointer, which is how the child finds the end of its arguments.
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The frames one encode call handed over, and the samples each holds.
struct Frames final : FLACEncoder::FrameSink {
    void frame(std::span<const std::uint8_t> bytes, std::uint32_t count) override {
        // Copies the bytes, so the stored frame does not depend on the encoder's buffer after the
        // call. Entry i of `frames` belongs to entry i of `samples`.
        frames.emplace_back(bytes.begin(), bytes.end());
        samples.push_back(count);
    }
    Bytes joined() const {
        Bytes all;
        for (const Bytes& frame : frames)
            all.insert(all.end(), frame.begin(), frame.end());
        return all;
    }
    std::vector<Bytes> frames;
    std::vector<std::uint32_t> samples;
};

Bytes encoded(FLACEncoder& encoder, const std::int32_t* samples, std::size_t frames) {
    Frames output;
    encoder.encode(samples, frames, output);
    return output.joined();
}

// Writes `bytes` to `path` and decodes it with flac into 24-bit values; none when flac fails.
std::optional<std::vector<std::int32_t>> decodedByLibFLAC(const Bytes& bytes, const std::filesystem::path& path) {
    const std::filesystem::path raw = path.string() + ".raw";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before flac opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The stream is tested first and then decoded. --force lets a second call with the same path
    // overwrite the raw file of the first.
    if (run({"flac", "--test", "--silent", path.string()}) != 0 ||
        run({"flac", "--decode", "--silent", "--force", "--force-raw-format", "--endian=little", "--sign=signed",
             "--output-name=" + raw.string(), path.string()}) != 0) {
        return std::nullopt;
    }
    std::ifstream input(raw, std::ios::binary);
    const Bytes decoded((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; i + 3 <= decoded.size(); i += 3) {
        // The three little-endian bytes go into the top 24 bits, and the shift back by 8 extends
        // the sign: FF FF FF becomes FFFFFF00 and then -1.
        values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(decoded[i]) << 8 |
                                                   static_cast<std::uint32_t>(decoded[i + 1]) << 16 |
                                                   static_cast<std::uint32_t>(decoded[i + 2]) << 24) >>
                         8);
    }
    return values;
}

TEST(FLACEncoder, NewEncoderHoldsAStreamHeaderForAStreamWithoutEnd) {
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        FLACEncoder encoder(systemLibrary(), rate);
        const Bytes& header = encoder.streamHeader();
        // 4 bytes of marker, 4 of block header and 34 of STREAMINFO make 42. The bit offsets below
        // count from the marker, so the block's content starts at bit 64.
        ASSERT_GE(header.size(), 42u);
        EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "fLaC");
        // STREAMINFO follows the marker and its 4-byte block header.
        EXPECT_EQ(bits(header, 64, 16), 512u);  // minimum block size
        EXPECT_EQ(bits(header, 80, 16), 512u);  // maximum block size
        EXPECT_EQ(bits(header, 144, 20), unsigned(rate));
        EXPECT_EQ(bits(header, 164, 3), 1u);   // channels − 1
        EXPECT_EQ(bits(header, 167, 5), 23u);  // bits per sample − 1
        EXPECT_EQ(bits(header, 172, 36), 0u);  // total samples: unknown
        // The 128-bit checksum is read in two halves, at bits 208 and 272, because bits() returns
        // at most 64.
        for (std::size_t bit = 208; bit < 336; bit += 64)
            EXPECT_EQ(bits(header, bit, 64), 0u);  // MD5: unset, nothing to check against
        // A copy is needed: `header` refers into the encoder and would change along with it, so
        // comparing against it would prove nothing.
        const Bytes again = encoder.streamHeader();
        const auto samples = sine(2048, rate);
        Frames frames;
        encoder.encode(samples.data(), 2048, frames);
        EXPECT_EQ(encoder.streamHeader(), again) << "every listener gets the same header";
    }
}

TEST(FLACEncoder, HandsOverEachFrameWholeWithTheSamplesItHolds) {
    FLACEncoder encoder(systemLibrary(), 48000);
    const auto samples = sine(2048, 48000);
    Frames output;
    encoder.encode(samples.data(), 240, output);
    // The samples are interleaved, so skipping 240 frames means skipping 480 values. The two calls
    // together make 480 frames, less than a block of 512, and nothing is handed over yet.
    encoder.encode(samples.data() + 2 * 240, 240, output);
    EXPECT_TRUE(output.frames.empty());
    encoder.encode(samples.data() + 2 * 480, 240, output);
    encoder.encode(samples.data() + 2 * 720, 1024, output);
    // 720 + 1024 = 1744 frames contain three blocks of 512; the remaining 208 wait inside the
    // encoder.
    ASSERT_EQ(output.frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(output.samples[i], 512u);
        EXPECT_EQ(FLACFrame::number(output.frames[i]), i);
    }
}

TEST(FLACEncoder, RealDecoderRestoresTheSamplesExactly) {
    TemporaryDirectory directory;
    const std::filesystem::path stream = directory.path() / "sine.flac";
    const std::filesystem::path decoded = directory.path() / "sine.raw";
    const auto samples = sine(48000, 48000);
    FLACEncoder encoder(systemLibrary(), 48000);
    Bytes bytes = encoder.streamHeader();
    Frames output;
    for (std::size_t frame = 0; frame < 48000; frame += 1000)  // chunks that do not fit the blocks
        encoder.encode(samples.data() + 2 * frame, 1000, output);
    const Bytes frames = output.joined();
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    std::ofstream(stream, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    ASSERT_EQ(run({"flac", "--test", "--silent", stream.string()}), 0);
    ASSERT_EQ(run({"flac", "--decode", "--silent", "--force-raw-format", "--endian=little", "--sign=signed",
                   "--output-name=" + decoded.string(), stream.string()}),
              0);
    std::ifstream input(decoded, std::ios::binary);
    const Bytes raw((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // Everything but the last unfinished block arrives; nothing flushes it.
    ASSERT_EQ(raw.size() % (6 * 512), 0u);
    // A stereo frame takes 6 bytes. 48000 frames contain 93 whole blocks, or 47616 frames, and the
    // bound of 46976 leaves room for one more block held back.
    ASSERT_GE(raw.size() / 6, 48000u - 1024u);
    // Counts single values rather than frames, so both channels are compared in their interleaved
    // order.
    for (std::size_t i = 0; i < raw.size() / 3; ++i) {
        const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw[3 * i]) << 8 |
                                                     static_cast<std::uint32_t>(raw[3 * i + 1]) << 16 |
                                                     static_cast<std::uint32_t>(raw[3 * i + 2]) << 24) >>
                           8;
        ASSERT_EQ(value, samples[i]) << "sample " << i;
    }
}

// The replaced encoder is deleted through its own library, which must still be loaded then,
// even when that encoder held the last reference to it.
TEST(FLACEncoder, MoveAssignmentDeletesTheReplacedEncoderBeforeItsLibrary) {
    // The library is passed as a temporary, so the test keeps no reference that would hold it
    // loaded past the assignment.
    FLACEncoder target(std::make_shared<const FLACLibrary>(FAKE_FLAC_COMPLETE), 48000);
    FLACEncoder source(systemLibrary(), 44100);
    const Bytes sourceHeader = source.streamHeader();
    target = std::move(source);

    const auto samples = sine(100, 44100);
    // 100 frames do not fill a block, so no output is right; the call shows that the moved encoder
    // still accepts samples.
    EXPECT_TRUE(encoded(target, samples.data(), 100).empty());
    EXPECT_EQ(target.streamHeader(), sourceHeader);
}

TEST(FLACEncoder, UnsupportedRatesAreRefused) {
    // 96000 and 22050 are valid rates in FLAC itself, so the refusal is the encoder's own rule and
    // not the format's.
    for (int rate : {96000, 22050, 0, -48000}) {
        EXPECT_EQ(kindOf([&] { FLACEncoder(systemLibrary(), rate); }), ErrorKind::flacEncoderNotCreated) << rate;
    }
}

// The fake library fails at the step the test names; the test reaches its switch through a
// handle of its own, which the loader shares with the library under test.
TEST(FLACEncoder, RefusalsOfTheLibraryBecomeMessages) {
    const auto library = std::make_shared<const FLACLibrary>(FAKE_FLAC_COMPLETE);
    const DynamicLibrary control = DynamicLibrary::load(FAKE_FLAC_COMPLETE);
    // Refers to the variable inside the loaded library, so an assignment takes effect there at
    // once. `control` must stay alive as long as this reference is used.
    int& failingStep = *static_cast<int*>(control.symbol("fake_flac_failing_step"));
    // The numbers are what gets stored in the library's switch, from none = 0 to process = 4, so
    // their order is part of the agreement with it.
    enum { none, create, setter, init, process };

    struct Case {
        int step;
        ErrorKind kind;
    };
    for (const Case& c :
         {Case{create, ErrorKind::flacEncoderNotCreated}, Case{setter, ErrorKind::flacEncoderNotStarted},
          Case{init, ErrorKind::flacEncoderNotStarted}}) {
        failingStep = c.step;
        EXPECT_EQ(kindOf([&] { FLACEncoder(library, 48000); }), c.kind) << c.step;
    }

    failingStep = none;
    FLACEncoder encoder(library, 44100);
    EXPECT_EQ(encoder.streamHeader(), (Bytes{'f', 'L', 'a', 'C'}));
    // Set only after the encoder exists, because this step fails during encoding and not during
    // construction.
    failingStep = process;
    const std::int32_t samples[2] = {};
    EXPECT_EQ(kindOf([&] { encoded(encoder, samples, 1); }), ErrorKind::flacNoAudio);
    // The switch belongs to the loaded library and not to this test, so it is put back for later
    // users.
    failingStep = none;
}

// A listener's copy of a stream from which frames were skipped numbers the rest anew: the
// number may need more bytes or fewer, and both CRCs must hold, or libFLAC refuses the frame
// (or fills the gap in the numbers with silence).
TEST(FLACFrame, RenumberedFramesFormAStreamThatDecodesWithoutGaps) {
    TemporaryDirectory directory;
    // libFLAC finishes a block only when it has seen one sample beyond it, so the extra frame is
    // what brings out the eighth block.
    const auto samples = sine(8 * 512 + 1, 48000);
    FLACEncoder encoder(systemLibrary(), 48000);
    Frames output;
    encoder.encode(samples.data(), 8 * 512 + 1, output);
    ASSERT_EQ(output.frames.size(), 8u);
    // Frames 4 … 7 under numbers around the points where their coding grows by a byte.
    for (std::uint64_t first : {0ull, 126ull, 2046ull, 65534ull, 2097150ull}) {
        // Numbers up to 127 take one byte, up to 2047 two, up to 65535 three and up to 2097151
        // four. Starting at 126, frames 126 and 127 keep one byte while 128 and 129 need two.
        SCOPED_TRACE(first);
        Bytes stream = encoder.streamHeader();
        Bytes frame;
        for (std::uint64_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(FLACFrame::renumber(output.frames[4 + i], first + i, frame));
            EXPECT_EQ(FLACFrame::number(frame), first + i);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        const auto decoded = decodedByLibFLAC(stream, directory.path() / "renumbered.flac");
        ASSERT_TRUE(decoded);
        // Frames 4 to 7 hold the values from 2 * 4 * 512 = 4096 up to 8192. Silence filled in for
        // a gap would make the result longer.
        EXPECT_EQ(*decoded, std::vector<std::int32_t>(samples.begin() + 2 * 4 * 512, samples.begin() + 2 * 8 * 512));
    }
    Bytes out;
    EXPECT_FALSE(FLACFrame::renumber(encoder.streamHeader(), 1, out)) << "no frame";
    Bytes damaged = output.frames[0];
    damaged[3] ^= 0x01;
    EXPECT_FALSE(FLACFrame::number(damaged)) << "its header CRC no longer holds";
}

TEST(FLACLibrary, LoadFailuresNameTheirCause) {
    TemporaryDirectory directory;
    const std::string garbage = (directory.path() / "libFLAC.so").string();
    // The file exists but is no shared object, so loading fails in another way than for the
    // missing path.
    std::ofstream(garbage) << "not a shared library";

    EXPECT_EQ(kelmora::testing::thrownFailure([&] { FLACLibrary((directory.path() / "missing.so").string()); }),
              Failure{.kind = ErrorKind::flacNotInstalled});
    const auto notLoaded = kelmora::testing::thrownFailure([&] { FLACLibrary{garbage}; });
    ASSERT_TRUE(notLoaded);
    EXPECT_EQ(notLoaded->kind, ErrorKind::flacNotLoaded);
    // The message has to name the file, since the library may come from several places.
    EXPECT_THAT(notLoaded->detail, ::testing::HasSubstr(garbage));
    EXPECT_EQ(kelmora::testing::thrownFailure([&] { FLACLibrary{FAKE_FLAC_WITHOUT_INIT_STREAM}; }),
              (Failure{.kind = ErrorKind::flacSymbolMissing, .detail = "init_stream"}));
}

TEST(FLACLibrary, DefaultLocationsPreferTheBundledCopyWithoutFallback) {
    const FLACLibrary::Locations locations{
        "/opt/app/lib/kelmora/libFLAC.so",
        {"/usr/lib/a/libFLAC.so.12", "/usr/lib/libFLAC.so.12", "/usr/lib/libFLAC.so.8"}};
    struct Case {
        // Stands in for the file system: choosePath asks the lambda below whether a path exists,
        // so the cases do not depend on what is installed.
        std::set<std::string> existing;
        std::string chosen;
    };
    // The bundled copy wins even if a system one exists; otherwise the first existing system path
    // in list order is taken. If nothing exists, the first system path is returned, not an empty
    // string.
    for (const Case& c :
         {Case{{"/opt/app/lib/kelmora/libFLAC.so", "/usr/lib/a/libFLAC.so.12"}, "/opt/app/lib/kelmora/libFLAC.so"},
          Case{{"/usr/lib/libFLAC.so.12", "/usr/lib/libFLAC.so.8"}, "/usr/lib/libFLAC.so.12"},
          Case{{"/usr/lib/libFLAC.so.8"}, "/usr/lib/libFLAC.so.8"}, Case{{}, "/usr/lib/a/libFLAC.so.12"}}) {
        EXPECT_EQ(
            FLACLibrary::choosePath(locations, [&](const std::string& path) { return c.existing.count(path) > 0; }),
            c.chosen);
    }

    const FLACLibrary::Locations actual = FLACLibrary::defaultLocations();
    EXPECT_THAT(actual.bundled, ::testing::EndsWith("/lib/kelmora/libFLAC.so"));
    ASSERT_EQ(actual.system.size(), 6u);
    EXPECT_THAT(actual.system.front(), ::testing::EndsWith("/libFLAC.so.12"));
    EXPECT_EQ(actual.system.back(), "/usr/lib/libFLAC.so.8");
    EXPECT_NO_THROW(FLACLibrary());  // the distribution's library is installed here
}

}  // namespace
}  // namespace kelmora
