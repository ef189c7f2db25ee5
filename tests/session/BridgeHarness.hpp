#pragma once

// A controller on the virtual clock with a tone capture, a fixed ffmpeg lookup and one fake
// speaker that is its own group coordinator. Shared by the controller's logic suites.
// Main (test) thread only.

#include "protocol/SonosError.hpp"
#include "session/Bridge.hpp"
#include "tests/session/BridgeDescription.hpp"
#include "tests/session/BridgeTestPeer.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ToneCaptureBackend.hpp"
#include "tests/support/FailureValues.hpp"
#include "tests/support/FakeSpeaker.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelmora::testing {

// A socket bound to `port` (0: a free one) of `address`; listening when asked. Closed on
// destruction; throws when the port cannot be had.
class BoundPort {
public:
    explicit BoundPort(const std::string& address = "127.0.0.1", bool listening = false, std::uint16_t port = 0)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &own.sin_addr);
        socklen_t length = sizeof own;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0 ||
            (listening && ::listen(fd_, 4) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("no free port on " + address);
        }
        port_ = ntohs(own.sin_port);
    }
    ~BoundPort() { ::close(fd_); }
    BoundPort(const BoundPort&) = delete;
    BoundPort& operator=(const BoundPort&) = delete;

    std::uint16_t port() const { return port_; }
    std::string text() const { return std::to_string(port_); }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// One zone group; the first speaker is its coordinator.
inline std::string topologyOf(const std::vector<const FakeSpeaker*>& members) {
    std::string xml = "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_0\" ID=\"RINCON_0:1\">";
    for (std::size_t i = 0; i < members.size(); ++i) {
        xml += "<ZoneGroupMember UUID=\"RINCON_" + std::to_string(i) + "\" Location=\"" + members[i]->location() +
               "\" ZoneName=\"Küche\"/>";
    }
    return xml + "</ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>";
}

struct HarnessOptions {
    TestLoop::ClockKind clock = TestLoop::ClockKind::Virtual;
    double sampleRate = 48000;
    float level = 0.5f;                                     // 0: the capture hears nothing
    std::optional<std::string> ffmpeg = "/usr/bin/ffmpeg";  // none: the lookup fails
    int startStatus = 0;                                    // not 0: the capture device will not start
};

using Phase = BridgeStatus::Phase;
using NoteKind = ReportNote::Kind;

inline const Failure noFFmpeg{.kind = ErrorKind::ffmpegNotInstalled};

// The note of a failure alone on its line.
inline ReportNote failureNote(Failure failure) {
    return {.kind = NoteKind::failure, .failure = std::move(failure)};
}

class BridgeHarness {
public:
    explicit BridgeHarness(HarnessOptions options = {}) : clock(options.clock), loop(options.clock) {
        speaker.setTopology(topologyOf({&speaker}));
        Bridge::Environment environment;
        environment.makeCapture = [this, options](SerialQueue& queue, bool muteLocal, int bufferMS,
                                                  bool captureCurrentProcess) {
            captures.push_back({muteLocal, bufferMS, captureCurrentProcess});
            ToneCaptureBackend::Settings settings;
            settings.sampleRate = options.sampleRate;
            settings.level = options.level;
            settings.startStatus = options.startStatus;
            return std::make_shared<SystemCapture>(std::make_unique<ToneCaptureBackend>(settings, queue), queue,
                                                   muteLocal, bufferMS, captureCurrentProcess);
        };
        environment.locateFFmpeg = [ffmpeg = options.ffmpeg]() -> std::string {
            if (!ffmpeg) throw SonosError(noFFmpeg);
            return *ffmpeg;
        };
        environment.openTestSound = [] { return std::unique_ptr<TestSoundPlayer>(); };
        bridge = Bridge::create(loop, std::move(environment));
        shownPhase_ = bridge->status().phase;
        token = bridge->observe([this] {
            ++notifications;
            if (bridge->status().phase == shownPhase_) return;
            shownPhase_ = bridge->status().phase;
            statuses.push_back(shownPhase_);
            reports.push_back(bridge->diagnostics());
            statusTimes.push_back(loop.now());
        });
    }

    // Leaves the controller idle with every job ended, so that nothing outlives the test.
    ~BridgeHarness() {
        try {
            loop.run(bridge->shutdown());
        } catch (const std::exception& error) {
            ADD_FAILURE() << "shutdown: " << error.what();
        }
        EXPECT_FALSE(bridge->busy() || bridge->active());
        EXPECT_EQ(BridgeTestPeer::listener(*bridge), nullptr);
        // Whatever job is left (a volume writer, a read, the monitor's last pass) ends now.
        if (clock == TestLoop::ClockKind::Virtual) {
            loop.runUntil([] { return false; }, std::chrono::seconds(10));
        } else {
            loop.runFor(std::chrono::milliseconds(400));
        }
    }

    BridgeHarness(const BridgeHarness&) = delete;
    BridgeHarness& operator=(const BridgeHarness&) = delete;

    void start(const std::string& port, AudioFormat format = AudioFormat::wav, const std::string& override = "",
               int bufferMS = 150, bool muteLocal = false) {
        loop.run(bridge->start({speaker.address(), override, port, bufferMS, muteLocal, format}));
    }

    Phase phase() const { return bridge->status().phase; }

    bool sawStatus(Phase status) const { return std::find(statuses.begin(), statuses.end(), status) != statuses.end(); }

    // The diagnostics at the moment the status first became `status`; empty when it never did.
    DiagnosticsReport reportAt(Phase status) const {
        const auto found = std::find(statuses.begin(), statuses.end(), status);
        return found == statuses.end() ? DiagnosticsReport()
                                       : reports[static_cast<std::size_t>(found - statuses.begin())];
    }

    // The actions the speaker received, in order.
    std::vector<std::string> actions() const {
        std::vector<std::string> names;
        for (const auto& request : speaker.requests())
            names.push_back(request.action);
        return names;
    }

    // When the status first became `status`, counted from `since`.
    std::optional<MainExecutor::Duration> timeOf(Phase status, MainExecutor::TimePoint since) const {
        const auto found = std::find(statuses.begin(), statuses.end(), status);
        if (found == statuses.end()) return std::nullopt;
        return statusTimes[static_cast<std::size_t>(found - statuses.begin())] - since;
    }

    // The report's last note; none when it has none.
    std::optional<ReportNote> lastNote() const {
        const auto& notes = bridge->diagnostics().notes;
        if (notes.empty()) return std::nullopt;
        return notes.back();
    }

    std::string describe() const { return testing::describe(*bridge); }

    const TestLoop::ClockKind clock;
    TestLoop loop;
    FakeSpeaker speaker;
    // The arguments of every capture the controller made.
    struct CaptureCall {
        bool muteLocal;
        int bufferMS;
        bool captureCurrentProcess;
        bool operator==(const CaptureCall&) const = default;
    };
    std::vector<CaptureCall> captures;
    std::shared_ptr<Bridge> bridge;
    // Every change of the status's phase, and the diagnostics as they were at that moment.
    std::vector<Phase> statuses;
    std::vector<DiagnosticsReport> reports;
    std::vector<MainExecutor::TimePoint> statusTimes;
    int notifications = 0;
    Observers::Token token;

private:
    Phase shownPhase_;
};

}  // namespace kelmora::testing
