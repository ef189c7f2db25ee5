// CPU time of the stream queue per second of 48 kHz stereo audio delivered by the stream
// server to 1 or 8 local listeners, with the encoder's 5 ms ticks of 240 frames.
#include "protocol/AudioFormat.hpp"
#include "tests/support/TestLoop.hpp"
#include "dispatch/SerialQueue.hpp"
#include "server/StreamServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kelmora {
namespace {

constexpr int sampleRate = 48000;
constexpr int framesPerTick = 240;
// 48000 / 240 gives 200 ticks. The division has to stay exact, or an iteration would carry less
// than one second of audio.
constexpr int ticksPerSecond = sampleRate / framesPerTick;

// Binds to port 0, which makes the kernel pick an unused port, and reads the choice back with
// getsockname. The socket is closed again so that the server can listen on that port itself.
std::uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A listener on 127.0.0.2 that fetches the stream and throws it away on a thread of its own.
class DrainingListener {
public:
    DrainingListener(std::uint16_t port, const std::string& path)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local{};
        // The source port stays 0, so the kernel gives each listener its own and several of them
        // can share 127.0.0.2. Binding before connecting makes the server see the address that was
        // passed to openStream.
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
            throw std::runtime_error("connect");
        }
        const std::string request = "GET " + path + " HTTP/1.1\r\n\r\n";
        ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        // The thread gets a copy of the descriptor and touches no member. The loop ends when recv
        // returns 0 at the end of the stream or -1 on an error.
        thread_ = std::thread([fd = fd_] {
            char buffer[65536];
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        });
    }
    // The shutdown wakes a recv that is still blocked, without which join could wait forever. The
    // descriptor is closed only after the join, so its number cannot be reused while the thread
    // still reads from it.
    ~DrainingListener() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }

private:
    int fd_;
    std::thread thread_;
};

// This clock counts the CPU time of the thread that reads it, so it has to be read inside the
// queue's own work, not on the caller's thread.
double queueCpuSeconds(SerialQueue& queue) {
    return queue.sync([] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    });
}

// A tone with a little noise, so that FLAC has something to predict and something it cannot.
float signal(std::size_t frame, int channel, std::minstd_rand& noise) {
    const double tone =
        0.4 * std::sin(2 * std::numbers::pi * (channel ? 440.0 : 1000.0) * static_cast<double>(frame) / sampleRate);
    // The remainder runs from 0 to 2000, which maps to -1 to 1 and then to at most 0.01 either
    // way. With the tone's 0.4 the peak stays near 0.41, well below full scale.
    return static_cast<float>(tone + 0.01 * (static_cast<double>(noise() % 2001) / 1000.0 - 1.0));
}

// Prepares one second of audio, then broadcasts it once per iteration and reports the queue's CPU
// time as the iteration's time. Nothing paces the ticks, so the audio goes out as fast as the
// queue takes it.
void streamOneSecondPerIteration(benchmark::State& state, AudioFormat format) {
    const int listeners = static_cast<int>(state.range(0));
    TestLoop loop(TestLoop::ClockKind::Real);
    SerialQueue queue("Kelmora.stream", SerialQueue::Scheduling::batch);
    const std::uint16_t port = freePort();
    auto server = loop.run(StreamServer::listen(queue, "127.0.0.1", port));
    const std::string url = server->openStream(format, sampleRate, {"127.0.0.2"});
    const std::string path = url.substr(url.find('/', 7));
    {
        std::vector<std::unique_ptr<DrainingListener>> clients;
        for (int i = 0; i < listeners; ++i)
            clients.push_back(std::make_unique<DrainingListener>(port, path));
        // Every listener must be counted before the first tick. The WAV total below assumes that
        // each tick reaches all of them, and the wait for sentBytes would otherwise not end.
        while (server->snapshot().listeners < listeners)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        // One second of audio, converted up front as the encoder does before handing it over.
        std::minstd_rand noise(1);
        std::vector<TcpConnection::SharedBytes> wavTicks;
        std::vector<std::vector<std::int32_t>> flacTicks;
        std::size_t frame = 0;
        for (int tick = 0; tick < ticksPerSecond; ++tick) {
            TcpConnection::Bytes bytes;
            std::vector<std::int32_t> samples;
            for (int i = 0; i < framesPerTick; ++i, ++frame) {
                for (int channel = 0; channel < 2; ++channel) {
                    const float value = signal(frame, channel, noise);
                    const std::int16_t pcm = AudioFormat::pcm16(value);
                    // Low byte first: a sample of 0x1234 is stored as 34 12. A tick becomes 240 *
                    // 2 * 2 = 960 bytes.
                    bytes.push_back(static_cast<std::uint8_t>(pcm & 0xff));
                    bytes.push_back(static_cast<std::uint8_t>((pcm >> 8) & 0xff));
                    samples.push_back(AudioFormat::pcm24(value));
                }
            }
            wavTicks.push_back(std::make_shared<const TcpConnection::Bytes>(std::move(bytes)));
            flacTicks.push_back(std::move(samples));
        }

        // Grows over all iterations, because it is compared with the server's running sentBytes.
        // After this line it is touched only on the queue.
        std::uint64_t produced = 0;
        for (auto _ : state) {
            const double before = queueCpuSeconds(queue);
            for (int tick = 0; tick < ticksPerSecond; ++tick) {
                // One tick at a time, as the pump's timer runs them: send completions are handled
                // between ticks, not only after all of them.
                queue.sync([&, tick] {
                    if (format == AudioFormat::flac) {
                        // The return value is added as it is, as the bytes for all listeners
                        // together, while the WAV branch multiplies by the listener count: 960
                        // bytes to 8 listeners add 7680.
                        produced += server->broadcastFLAC(flacTicks[tick].data(), framesPerTick);
                    } else {
                        server->broadcast(wavTicks[tick]);
                        produced += wavTicks[tick]->size() * static_cast<std::size_t>(listeners);
                    }
                });
            }
            // Wait until every send has completed, so that its completion is counted too.
            const std::uint64_t target = queue.sync([&] { return produced; });
            while (server->snapshot().sentBytes < target)
                std::this_thread::yield();
            // UseManualTime makes the benchmark report this value instead of wall time, so waiting
            // and the listeners' threads do not count.
            state.SetIterationTime(queueCpuSeconds(queue) - before);
        }
        const auto stats = server->snapshot();
        state.counters["slowDisconnects"] = static_cast<double>(stats.slowDisconnects);
        // One iteration is one second of audio, so dividing by the iterations gives a rate.
        state.counters["bytesPerSecondPerListener"] =
            static_cast<double>(stats.sentBytes) / static_cast<double>(state.iterations()) / listeners;
        server->endStream();
    }
    // The listeners are gone by now: the block above ended the stream and then joined their
    // threads.
    loop.run(server->stop());
}

void BM_BroadcastWav(benchmark::State& state) {
    streamOneSecondPerIteration(state, AudioFormat::wav);
}
void BM_BroadcastFlacLevel0(benchmark::State& state) {
    streamOneSecondPerIteration(state, AudioFormat::flac);
}

// The argument is the number of listeners. Each repetition streams 20 seconds of audio.
BENCHMARK(BM_BroadcastWav)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5);
BENCHMARK(BM_BroadcastFlacLevel0)
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5);

}  // namespace
}  // namespace kelmora
