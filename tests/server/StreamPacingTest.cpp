// Listeners that read at their own pace, against the server's delivery rule, on virtual time:
// the server is looked at and fed one 10 ms unit per step of a virtual clock, and a model of a
// speaker reads the real loopback socket in the same step. The kernel's part is real; the
// clocks are the test's.
#include "tests/server/StreamServerFixture.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

namespace kelmora::test {
namespace {

using namespace std::chrono_literals;
using Clock = StreamClient::Clock;
using Micros = std::chrono::microseconds;

constexpr std::size_t unitBytes = 1920;  // 10 ms of 16-bit stereo at 48 kHz
constexpr Micros unitLength = 10ms;

// Unit `index`: its number, then a fill that changes with it.
TcpConnection::SharedBytes unit(std::uint32_t index) {
    auto bytes = std::make_shared<TcpConnection::Bytes>(unitBytes, static_cast<std::uint8_t>(index * 7 + 1));
    std::memcpy(bytes->data(), &index, sizeof index);
    return bytes;
}

// A speaker from the outside: one GET, a 64 KiB receive buffer, a buffer of its own that it
// fills before it plays, then playing at its own clock (`ppm` slow), reading whenever its
// buffer has room and it is not told to stop. It knows which unit it plays, so it can tell its
// delay: how long ago the unit at its play head was produced.
class PacedSpeaker {
public:
    PacedSpeaker(const std::string& host, std::uint16_t port, const std::string& request, double ppm,
                 Micros ownBuffer = 2s)
        : client_(host, port, 65536), ppm_(ppm), capacity_(ownBuffer.count() * 192 / 1000) {
        client_.send(request);
        socklen_t length = sizeof receiveBuffer_;
        ::getsockopt(client_.descriptor(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, &length);
    }

    // One step of its own clock to `now`; `reads`: whether it reads in this step. Its kernel
    // acknowledges at once what it received, as it would within one step of real time.
    void step(Clock::time_point now, bool reads) {
        int on = 1;
        ::setsockopt(client_.descriptor(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        if (playing_) {
            const auto elapsed = std::chrono::duration_cast<Micros>(now - last_).count();
            const auto due = static_cast<std::int64_t>(static_cast<double>(elapsed) * 192e-3 * (1 - ppm_ * 1e-6));
            const std::int64_t available = static_cast<std::int64_t>(audio_.size()) - played_;
            played_ += std::min(due, available);
            if (due > available) underrun_ += elapsed;
        }
        last_ = now;
        if (reads && !ended_) read();
        if (!playing_ && static_cast<std::int64_t>(audio_.size()) >= capacity_) {
            playing_ = true;
            startDelay_ = delay(now);
        }
        if (playing_ && startDelay_) {
            if (const auto current = delay(now)) {
                delays_.push_back({now, *current});
            }
        }
    }

    // Reads what its kernel still holds for it, to the end; the bytes read.
    std::size_t readRest() { return client_.readToEnd(5s).size(); }

    std::optional<Micros> delay(Clock::time_point now) const {
        const std::size_t unitAtHead = static_cast<std::size_t>(played_) / unitBytes;
        if (unitAtHead >= units_.size()) return std::nullopt;
        return std::chrono::duration_cast<Micros>(now - produced(units_[unitAtHead]));
    }

    Clock::time_point produced(std::uint32_t index) const { return origin + index * unitLength; }

    // Every unit arrived whole and in order, numbers increasing; the audio missing between them.
    Micros skipped() const {
        Micros missing{0};
        for (std::size_t i = 1; i < units_.size(); ++i)
            missing += (units_[i] - units_[i - 1] - 1) * unitLength;
        return missing;
    }
    bool intact() const { return intact_; }
    bool ended() const { return ended_; }
    std::optional<Micros> startDelay() const { return startDelay_; }
    Micros underrun() const { return Micros(underrun_); }
    // The highest delay above the start from `from` on.
    Micros highestAboveStart(Clock::time_point from) const {
        Micros highest{0};
        for (const auto& [at, delay] : delays_)
            if (at >= from) highest = std::max(highest, delay - *startDelay_);
        return highest;
    }
    int receiveBuffer() const { return receiveBuffer_; }
    std::uint16_t localPort() const { return client_.localPort(); }

    Clock::time_point origin;

private:
    void read() {
        const std::int64_t room = capacity_ - (static_cast<std::int64_t>(audio_.size()) - played_);
        if (room <= 0) return;
        char buffer[65536];
        const ssize_t got =
            ::recv(client_.descriptor(), buffer, std::min<std::size_t>(sizeof buffer, room), MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            ended_ = true;
            return;
        }
        if (got > 0) take(std::string_view(buffer, static_cast<std::size_t>(got)));
    }

    void take(std::string_view bytes) {
        // The HTTP response and the WAV header come first.
        if (!started_) {
            head_.append(bytes);
            const std::size_t end = head_.find("\r\n\r\n");
            if (end == std::string::npos || head_.size() < end + 4 + 44) return;
            started_ = true;
            bytes = std::string_view(head_).substr(end + 4 + 44);
        }
        for (char byte : bytes) {
            audio_.push_back(byte);
            if (audio_.size() % unitBytes == 0) check(audio_.size() / unitBytes - 1);
        }
    }

    void check(std::size_t position) {
        std::uint32_t index = 0;
        std::memcpy(&index, audio_.data() + position * unitBytes, sizeof index);
        const auto expected = unit(index);
        if (std::memcmp(audio_.data() + position * unitBytes, expected->data(), unitBytes) != 0 ||
            (!units_.empty() && index <= units_.back())) {
            intact_ = false;
        }
        units_.push_back(index);
    }

    LoopbackClient client_;
    double ppm_;
    std::int64_t capacity_;  // bytes of its own buffer
    int receiveBuffer_ = 0;
    std::string head_;
    std::string audio_;
    std::vector<std::uint32_t> units_;
    std::int64_t played_ = 0;
    std::int64_t underrun_ = 0;
    bool started_ = false;
    bool playing_ = false;
    bool ended_ = false;
    bool intact_ = true;
    Clock::time_point last_{};
    std::optional<Micros> startDelay_;
    std::vector<std::pair<Clock::time_point, Micros>> delays_;
};

Micros ms(double milliseconds) {
    return Micros(static_cast<std::int64_t>(milliseconds * 1000));
}

bool always(double) {
    return true;
}

// Everything but the span [from, until) in seconds.
std::function<bool(double)> except(double from, double until) {
    return [=](double t) { return t < from || t >= until; };
}

struct Case {
    std::string name;
    double ppm;
    std::function<bool(double)> reads;
    std::function<bool(double)> queueRuns;
    double seconds;
    // Audio the server skips for the speaker, in ms.
    double skippedMin, skippedMax;
    // The speaker's delay from `settledFrom` on stays within this of its start value.
    double settledFrom;
    double highestAboveStart;
    // When the speaker is cut (seconds), if it is.
    std::optional<std::pair<double, double>> cutBetween;
    bool underruns;
};

class StreamPacingTest : public StreamServerFixture {};

// The default limits: a buffer of 100 ms, 2 s kept while a listener does not read, cut after
// 10 s without taking anything. Every case has a punctual second listener beside it, which
// must get every unit whatever happens to the first.
TEST_F(StreamPacingTest, BacklogStaysWhereTheBufferPutsIt) {
    const std::vector<Case> cases = {
        // 1 % slow adds 10 ms of delay per second: skipped in small steps, the delay held.
        {"1 % slow", 10000, always, always, 60, 380, 650, 0, 150, std::nullopt, false},
        // Its own 2 s cover the hiccup: nothing skipped, the delay as before.
        {"stops reading for 1.5 s", 0, except(10, 11.5), always, 30, 0, 0, 13, 20, std::nullopt, false},
        // Beyond its own buffer: what waited longer than 2 s is skipped, and within 5 s of
        // reading again the delay is back.
        {"stops reading for 5 s", 0, except(10, 15), always, 30, 2500, 3500, 20, 150, std::nullopt, true},
        {"stops reading for good", 0, except(10, 1e9), always, 25, 0, 1e9, 1e9, 0, std::pair{19.9, 21.5}, true},
        // The stream queue stands still for 0.8 s and then delivers everything at once.
        {"the queue stalls for 0.8 s", 0, always, except(10, 10.8), 20, 0, 0, 12, 20, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        PacedSpeaker speaker(allowedHost, port, request(), c.ppm);
        PacedSpeaker punctual(allowedHost, port, request(), 0);
        ASSERT_TRUE(eventually([&] { return server->snapshot().listeners == 2; }));
        const Clock::time_point origin = Clock::now();
        speaker.origin = punctual.origin = origin;
        std::optional<double> cutAt;
        std::uint32_t next = 0;
        Micros skipped{0};
        const std::string speakerPeer = std::string(allowedHost) + ":" + std::to_string(speaker.localPort());
        for (int step = 0; step <= c.seconds * 100; ++step) {
            const double t = step / 100.0;
            const Clock::time_point now = origin + step * unitLength;
            if (c.queueRuns(t)) {
                queue.sync([&] {
                    server->deliveryBegins(now);
                    while (next <= static_cast<std::uint32_t>(step))
                        server->broadcast(unit(next++));
                });
            }
            speaker.step(now, c.reads(t));
            punctual.step(now, true);
            if (step % 10 != 0 || cutAt) continue;
            const auto stats = server->snapshot();
            const auto entry = std::find_if(stats.streams.begin(), stats.streams.end(),
                                            [&](const auto& stream) { return stream.peer == speakerPeer; });
            if (entry != stats.streams.end()) {
                skipped = entry->skipped;
            } else {
                cutAt = t;
                EXPECT_EQ(stats.slowDisconnects, 1);
            }
        }
        EXPECT_GE(skipped, ms(c.skippedMin));
        EXPECT_LE(skipped, ms(c.skippedMax));
        EXPECT_TRUE(speaker.intact());
        if (c.settledFrom < c.seconds) {
            ASSERT_TRUE(speaker.startDelay());
            EXPECT_LE(speaker.highestAboveStart(
                          origin + std::chrono::duration_cast<Micros>(std::chrono::duration<double>(c.settledFrom))),
                      ms(c.highestAboveStart));
        }
        EXPECT_EQ(speaker.underrun() > Micros::zero(), c.underruns);
        ASSERT_EQ(cutAt.has_value(), c.cutBetween.has_value());
        if (cutAt) {
            EXPECT_GE(*cutAt, c.cutBetween->first);
            EXPECT_LE(*cutAt, c.cutBetween->second);
            // Cut with a reset: nothing more comes from the server, only what its own kernel
            // had received before.
            EXPECT_LE(speaker.readRest(), static_cast<std::size_t>(speaker.receiveBuffer()));
        }
        EXPECT_TRUE(punctual.intact());
        EXPECT_EQ(punctual.skipped(), Micros::zero());
        EXPECT_EQ(punctual.underrun(), Micros::zero());
        server->endStream();
    }
}

}  // namespace
}  // namespace kelmora::test
