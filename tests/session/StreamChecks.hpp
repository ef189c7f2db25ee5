#pragma once

// What the controller's end-to-end suites share: a controller environment with a tone capture,
// a real decoder for what a speaker received, and a virtual clock paced to the real one.
// Test thread only.

#include "session/Bridge.hpp"
#include "tests/session/ToneCaptureBackend.hpp"
#include "tests/support/TestLoop.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kelmora::testing {

// `server` (none: always there) is the sound server of the tone capture, for taking it away.
inline Bridge::Environment toneEnvironment(double rate = 48000,
                                           std::shared_ptr<const std::atomic<bool>> server = nullptr) {
    auto environment = Bridge::systemEnvironment();
    environment.makeCapture = [rate, server](SerialQueue& queue, bool muteLocal, int bufferMS,
                                             bool captureCurrentProcess) {
        ToneCaptureBackend::Settings settings;
        settings.sampleRate = rate;
        settings.server = server;
        return std::make_shared<SystemCapture>(std::make_unique<ToneCaptureBackend>(settings, queue), queue, muteLocal,
                                               bufferMS, captureCurrentProcess);
    };
    environment.openTestSound = [] { return std::unique_ptr<TestSoundPlayer>(); };
    return environment;
}

// Decodes a recorded stream with ffmpeg into 16-bit stereo at 48 kHz; the decoder's complaints
// come back too.
struct Decoded {
    std::vector<std::int16_t> samples;
    std::string errors;
    int status = -1;
};

inline Decoded decodeWithFFmpeg(const std::vector<std::uint8_t>& bytes, const std::string& extension) {
    const auto directory = std::filesystem::temp_directory_path() / ("kelmora-bridge-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const auto input = directory / ("stream." + extension);
    const auto output = directory / "decoded.raw";
    const auto errors = directory / "errors.txt";
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + input.string() + "' -f s16le -ac 2 -ar 48000 '" +
                                output.string() + "' 2> '" + errors.string() + "'";
    Decoded decoded;
    decoded.status = std::system(command.c_str());
    std::ifstream raw(output, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    decoded.samples.resize(data.size() / 2);
    std::memcpy(decoded.samples.data(), data.data(), decoded.samples.size() * 2);
    std::stringstream text;
    text << std::ifstream(errors).rdbuf();
    decoded.errors = text.str();
    std::filesystem::remove_all(directory);
    return decoded;
}

// Frequency and peak of the left channel, from its upward zero crossings.
inline std::pair<double, int> toneOf(const std::vector<std::int16_t>& stereo, double rate) {
    int crossings = 0;
    int peak = 0;
    for (std::size_t i = 2; i < stereo.size(); i += 2) {
        if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
        peak = std::max(peak, std::abs(static_cast<int>(stereo[i])));
    }
    return {crossings / (static_cast<double>(stereo.size() / 2) / rate), peak};
}

// The virtual clock runs twenty times faster than the real one, so that a real speaker and a
// real encoder keep up with thirty seconds of monitor passes.
inline void runPaced(TestLoop& loop, MainExecutor::Duration span) {
    constexpr std::chrono::milliseconds step(100);
    for (auto done = MainExecutor::Duration::zero(); done < span; done += step) {
        loop.runFor(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace kelmora::testing
