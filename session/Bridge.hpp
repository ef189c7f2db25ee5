#pragma once

#include "capture/SystemCapture.hpp"
#include "capture/TestSoundPlayer.hpp"
#include "dispatch/SerialQueue.hpp"
#include "encoding/Encoder.hpp"
#include "platform/Uuid.hpp"
#include "protocol/AudioFormat.hpp"
#include "protocol/SonosClient.hpp"
#include "protocol/SonosRoom.hpp"
#include "runtime/Completion.hpp"
#include "runtime/Job.hpp"
#include "runtime/MainExecutor.hpp"
#include "runtime/Observers.hpp"
#include "runtime/Task.hpp"
#include "server/StreamServer.hpp"
#include "session/BridgeStatus.hpp"
#include "session/DiagnosticsReport.hpp"
#include "session/SearchNetwork.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

class SpeakerSearch;

// The session controller: the one place where a stream is started, watched and stopped, the
// group volume is read and written, and the connection checks run. Views observe its fields
// and call its operations; results come back only through the fields.
//
// Threads: main thread only. The asynchronous operations are coroutines run inside jobs on the
// main executor; they suspend at network requests, sleeps and waits for the server. The stream
// server and the encoder keep their state on the stream queue "Kelmora.stream", which the
// controller owns for its whole life.
class Bridge : public std::enable_shared_from_this<Bridge> {
    struct Passkey {
        explicit Passkey() = default;
    };
    friend class BridgeTestPeer;

public:
    // The stored settings a stream is started with; the views pass the texts trimmed.
    struct StartRequest {
        std::string target;
        std::string override;
        std::string portText;
        int bufferMS = 100;
        bool muteLocal = false;
        AudioFormat format = AudioFormat::wav;
    };

    // The outcome of the system-audio self-test: the capture's sample rate once sound arrived,
    // none when none did, or why the test could not run.
    struct SystemAudioResult {
        std::optional<int> sampleRate;
        std::optional<Failure> failure;
    };

    // Which group-volume request failed.
    enum class VolumeError { readFailed, writeFailed };

    // What the controller builds for streams and checks; tests substitute a capture without a
    // sound server and their own ffmpeg lookup. makeCapture, openTestSound and repairAudioRouting
    // run on the capture queue, never on the main thread; a capture delivers on the stream queue
    // it is given.
    struct Environment {
        std::function<std::shared_ptr<SystemCapture>(SerialQueue& streamQueue, bool muteLocal, int bufferMS,
                                                     bool captureCurrentProcess)>
            makeCapture;
        std::function<std::string()> locateFFmpeg;
        std::function<std::unique_ptr<TestSoundPlayer>()> openTestSound;
        std::function<void()> repairAudioRouting;
        StreamListenerFactory listeners = tcpStreamListeners();
        SearchNetwork searchNetwork;
    };
    static Environment systemEnvironment();

    static std::shared_ptr<Bridge> create(MainExecutor& executor, Environment environment = systemEnvironment());
    Bridge(Passkey, MainExecutor& executor, Environment environment);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    // Releases what the fields hold and tells no speaker anything. Call shutdown() first: a
    // stream still running here makes the destructor wait for its capture to close.
    ~Bridge();

    // Called after every change of an observable field.
    [[nodiscard]] Observers::Token observe(Observers::Callback callback) {
        return observers_.observe(std::move(callback));
    }

    // Observable fields.
    const std::map<std::string, std::string>& roomNames() const { return roomNames_; }
    const BridgeStatus& status() const { return status_; }
    const DiagnosticsReport& diagnostics() const { return diagnostics_; }
    bool busy() const { return busy_; }
    bool active() const { return active_; }
    const std::string& volumeTarget() const { return volumeTarget_; }
    std::optional<int> volume() const { return volume_; }
    std::optional<VolumeError> volumeError() const { return volumeError_; }
    bool loadingVolume() const { return loadingVolume_; }

    // The connection checks of the views: they resolve a speaker through the controller's
    // client, learn its room name into roomNames() and ask for the local address that reaches
    // it. resolve() throws what SonosClient::resolve throws; localAddress() throws SonosError.
    Task<SonosRoom> resolve(std::string address);
    void setRoomName(const std::string& target, const std::string& name);
    std::string localAddress(const std::string& override, const SonosRoom& room) const;

    // Operations. Every one is called on the main thread (asserted) inside a job of the main
    // executor; they report through the observable fields.
    Task<void> start(StartRequest request);
    Task<void> stop();
    Task<void> shutdown();
    Task<void> readVolume(std::string target);
    void changeVolume(int value, std::string target);
    Task<void> probe(std::string target, std::string override);
    // Refused with a failure while busy or streaming.
    Task<SystemAudioResult> testSystemAudio();
    // Undoes an audio redirect that a crashed run of the application left on the sound server.
    // The application awaits it at start, before anything else touches the sound server.
    Task<void> repairAudioRouting();

    // Finds the speakers on the network (Environment::searchNetwork): a search that has begun,
    // observable, with its own sockets and requests; they end when it is destroyed.
    std::shared_ptr<SpeakerSearch> searchSpeakers();

private:
    struct Playback {
        SonosRoom room;
        std::string source;
        std::uint16_t port = 0;
        AudioFormat format = AudioFormat::wav;
        std::shared_ptr<SystemCapture> capture;
        std::shared_ptr<StreamServer> server;
        std::shared_ptr<Encoder> encoder;
        std::string uri;
        std::string url;  // the stream's http URL the URI was made from
    };
    struct VolumeChange {
        std::string target;
        std::string coordinator;
        int value = 0;
    };
    struct StartAttempt;
    struct MonitorState;

    Task<void> runStart(StartAttempt& attempt, StartRequest request);
    Task<std::optional<int>> listenForTestSound();
    Task<std::optional<int>> awaitTestSound(SystemCapture& capture, std::shared_ptr<TestSoundPlayer> player);
    Task<std::shared_ptr<SystemCapture>> openCapture(bool muteLocal, int bufferMS, bool captureCurrentProcess);
    Task<void> startCapture(std::shared_ptr<SystemCapture> capture);
    Task<void> closeCapture(std::shared_ptr<SystemCapture> capture);
    Task<void> freeStaleStream(std::string coordinator, std::string address, std::uint16_t port);
    Task<void> playOrAcceptTransition(std::string coordinator, std::string uri);
    Task<void> cleanUpFailedStart(StartAttempt& attempt);
    Task<std::shared_ptr<StreamServer>> listenerForStream(std::string address, std::uint16_t port);
    Task<void> releasePreviousStream(std::string coordinator);
    void startMonitor();
    static Task<void> runMonitor(std::weak_ptr<Bridge> weak);
    Task<bool> monitorPass(MonitorState& state);
    void showStreamStatus(const StreamCounters& counters, std::chrono::duration<double> elapsed,
                          const MonitorState& state);
    Task<void> endStreamFromMonitor(BridgeStatus::Phase phase, std::optional<Failure> failure,
                                    bool releaseSpeaker = true);
    Task<bool> lookAtSpeaker(MonitorState& state);
    void recordAttempt(MonitorState& state, const std::exception_ptr& failure);
    Task<bool> recordAgainAfterLoss(MonitorState& state);
    Task<void> askToFetchAgain(std::string coordinator, std::string url, AudioFormat format);
    Task<void> setStreamAnew(std::string coordinator, std::string url, AudioFormat format);
    Task<void> stopStream(bool releaseSpeaker);
    static Task<void> sendVolumeChanges(std::weak_ptr<Bridge> weak);

    template <class T>
    void assign(T& field, T value) {
        if (field == value) return;
        field = std::move(value);
        observers_.notify();
    }
    // The phase, with the running stream's format and port.
    void setStatus(BridgeStatus::Phase phase, std::optional<Failure> failure = std::nullopt, int attempt = 0);
    void setDiagnostics(DiagnosticsReport report) { assign(diagnostics_, std::move(report)); }
    void addNote(ReportNote note);
    void addFailureNote(ReportNote::Kind kind, const std::exception_ptr& failure);
    // Going idle resumes every shutdown() that waits for the operation under way.
    void setBusy(bool value);
    Task<void> untilIdle();
    void setActive(bool value) { assign(active_, value); }

    MainExecutor& executor_;
    Environment environment_;
    Observers observers_;

    std::map<std::string, std::string> roomNames_;
    BridgeStatus status_;
    DiagnosticsReport diagnostics_{.notes = {{.kind = ReportNote::Kind::probeForRoute}}};
    bool busy_ = false;
    bool active_ = false;
    std::string volumeTarget_;
    std::optional<int> volume_;
    std::optional<VolumeError> volumeError_;
    bool loadingVolume_ = false;
    std::optional<std::string> volumeCoordinator_;
    Uuid volumeReadID_ = Uuid::random();
    std::optional<VolumeChange> pendingVolume_;
    std::optional<Job> volumeWriter_;
    SonosClient sonos_;
    SerialQueue streamQueue_{"Kelmora.stream", SerialQueue::Scheduling::batch};
    // Where captures are prepared, started and closed and the test sound is played: the sound
    // server's requests and waits never run on the main thread.
    std::shared_ptr<SerialQueue> captureQueue_ = std::make_shared<SerialQueue>("Kelmora.capture");
    std::shared_ptr<StreamServer> listener_;
    std::optional<Playback> playback_;
    std::map<std::string, std::string> pendingStops_;
    std::optional<Job> monitor_;
    std::vector<Resolver<void>> idleWaiters_;
};

}  // namespace kelmora
