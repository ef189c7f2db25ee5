// The whole streaming engine without a speaker: system capture from the desktop's sound server,
// the encoder and the stream server on 127.0.0.1, for measuring CPU and latency from outside
// (bench/measure_pipeline.py, bench/paced_listener.py). Prints the stream URL on one line and
// streams until SIGTERM or SIGINT.
//
//   bench_pipeline --format wav|flac|mp3 --port N [--stalls on]
//
// With --stalls on, every number read from standard input stalls the stream queue for that many
// milliseconds (a busy machine, a page fault), as the paced-listener benchmark asks.
//
// Threads: everything here runs on the main thread; the capture delivers on the stream queue,
// which serves the listeners.
#include "capture/SystemCapture.hpp"
#include "dispatch/SerialQueue.hpp"
#include "encoding/Encoder.hpp"
#include "platform/PipeSignal.hpp"
#include "protocol/AudioFormat.hpp"
#include "protocol/SonosError.hpp"
#include "server/StreamServer.hpp"
#include "session/StreamServerSink.hpp"
#include "tests/support/TestLoop.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kelmora {
namespace {

constexpr int bufferMS = 150;

struct Options {
    AudioFormat format = AudioFormat::wav;
    std::uint16_t port = 0;
    bool stalls = false;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    bool havePort = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--format") {
            const auto format = AudioFormat::fromRawValue(value);
            if (!format) return std::nullopt;
            options.format = *format;
        } else if (name == "--port") {
            char* end = nullptr;
            const long port = std::strtol(argv[i + 1], &end, 10);
            if (*end != '\0' || port < 1 || port > 65535) return std::nullopt;
            options.port = static_cast<std::uint16_t>(port);
            havePort = true;
        } else if (name == "--stalls") {
            if (value != "on" && value != "off") return std::nullopt;
            options.stalls = value == "on";
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || !havePort) return std::nullopt;
    return options;
}

// Blocked before any thread exists, so that every thread inherits the mask and the signals
// wait for the main thread's sigwait.
sigset_t blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// Until SIGTERM or SIGINT; meanwhile each number on standard input stalls `stalled`, if given.
void waitForStop(const sigset_t& stopSignals, SerialQueue* stalled) {
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    std::string pending;
    pollfd watched[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    while (::poll(watched, stalled ? 2 : 1, -1) >= 0 && !(watched[0].revents & POLLIN)) {
        char bytes[256];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) {
            watched[1].fd = -1;
            continue;
        }
        pending.append(bytes, static_cast<std::size_t>(count));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const auto milliseconds = std::chrono::milliseconds(std::strtol(pending.c_str(), nullptr, 10));
            stalled->async([milliseconds] { std::this_thread::sleep_for(milliseconds); });
        }
    }
    ::close(signals);
}

int stream(const Options& options, const sigset_t& stopSignals) {
    TestLoop loop(TestLoop::ClockKind::Real);
    SerialQueue queue("Kelmora.stream", SerialQueue::Scheduling::batch);
    const std::optional<std::string> ffmpeg =
        options.format == AudioFormat::mp3 ? std::optional<std::string>(Encoder::locate()) : std::nullopt;

    SystemCapture capture(queue, false, bufferMS, false);
    auto server = loop.run(StreamServer::listen(queue, "127.0.0.1", options.port));
    const std::string url = server->openStream(options.format, capture.sampleRate(), {"127.0.0.1"},
                                               {.buffer = std::chrono::milliseconds(bufferMS)});
    auto encoder = Encoder::create(queue, std::make_shared<StreamServerSink>(server), ffmpeg,
                                   {capture.ring(), &capture.beat()}, capture.sampleRate(), bufferMS, options.format);
    capture.start();
    std::cout << url << std::endl;

    waitForStop(stopSignals, options.stalls ? &queue : nullptr);

    encoder->stop();
    capture.close();
    server->endStream();
    loop.run(server->stop());
    const auto issue = encoder->snapshot().issue;
    if (issue) std::cerr << issue->summary() << '\n';
    return issue ? 1 : 0;
}

}  // namespace
}  // namespace kelmora

int main(int argc, char** argv) {
    kelmora::ignoreBrokenPipeSignal();
    const sigset_t stopSignals = kelmora::blockStopSignals();
    const auto options = kelmora::parse(argc, argv);
    if (!options) {
        std::cerr << "usage: bench_pipeline --format wav|flac|mp3 --port N [--stalls on]\n";
        return 2;
    }
    try {
        return kelmora::stream(*options, stopSignals);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
    }
    return 1;
}
