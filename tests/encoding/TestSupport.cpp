/*
 * Gives the encoding tests rings with recognizable frames, polling with a deadline, temporary
 * directories with scripts, and a way to run a program and collect its output. Failures while
 * creating a ring or directory are thrown.
 */
#include "tests/encoding/TestSupport.hpp"

#include "platform/ChildProcess.hpp"
#include "platform/Pipe.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kelmora::test {

Ring makeRing(std::size_t capacity) {
    Ring ring(audio_ring_create(capacity));
    if (!ring) throw std::runtime_error("audio_ring_create failed");
    return ring;
}

// Frame n carries n on the left and -n on the right. Scaled by 32768, frame 9999 comes to about
// 9999.3 and so to sample 9999. Numbers above 32767 would leave the range of -1 to 1.
void writeNumberedFrames(audio_ring* ring, int first, int count) {
    std::vector<float> frames;
    for (int i = 0; i < count; ++i) {
        const float value = static_cast<float>(first + i) / 32767.0f;
        frames.push_back(value);
        frames.push_back(-value);
    }
    audio_ring_write(ring, frames.data(), nullptr, static_cast<std::size_t>(count));
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A last look after the deadline catches a condition that came true during the final sleep.
    return condition();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmora-encoding-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the path is taken from the string afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports a failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::script(const std::string& name, const std::string& body) const {
    const auto file = path_ / name;
    // The temporary stream closes here; Linux refuses to execute a file that is still open for
    // writing.
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string runAndCapture(const std::string& executable, const std::vector<std::string>& arguments) {
    Pipe input = Pipe::create();
    Pipe output = Pipe::create();
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildProcess child =
        ChildProcess::spawn(executable, arguments, {input.readEnd.get(), output.writeEnd.get(), devNull});
    ::close(devNull);
    // The parent gives up its copies of the pipe ends: the child then sees the end of its input,
    // and the loop below sees the end of the output once the child has exited.
    input = {};
    output.writeEnd.close();
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto result = output.readEnd.readSome(buffer, sizeof buffer);
        if (result.kind == PipeEnd::Transfer::endOfFile || result.kind == PipeEnd::Transfer::failed) break;
        text.append(buffer, result.count);
    }
    // Waits after the output was drained, since a child blocked on a full pipe could not exit.
    eventually([&] { return child.reap().has_value(); }, std::chrono::seconds(10));
    return text;
}

}  // namespace kelmora::test
