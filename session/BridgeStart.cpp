/*
 * Brings a stream up step by step: room, old stream, capture, listener, encoder, and last the
 * speaker, after which playback_ is set and the monitor takes over. Each step leaves its result in
 * a StartAttempt, from which start() undoes a failed attempt in a fixed order. busy_ keeps a
 * second start out until the stream runs or the clean-up is done. pendingStops_ holds, per
 * coordinator, the URI of a stream still to be stopped, and carries that duty from one start to
 * the next.
 */
#include "session/Bridge.hpp"

#include "protocol/SonosError.hpp"
#include "session/PortText.hpp"
#include "session/RouteProbe.hpp"
#include "session/StreamServerSink.hpp"

#include <cassert>
#include <set>

namespace kelmora {

// What one start has built so far; on failure exactly this is torn down.
struct Bridge::StartAttempt {
    std::uint16_t port = 0;
    std::optional<std::string> ffmpeg;
    SonosRoom room;
    std::string address;
    std::shared_ptr<SystemCapture> capture;
    std::shared_ptr<StreamServer> server;
    // The server may be a reused listener, so its presence alone does not tell whether this
    // attempt opened a session on it.
    bool sessionOpen = false;
    std::shared_ptr<Encoder> encoder;
    // Set just before the speaker is first given the stream; while empty, the clean-up leaves the
    // speaker alone.
    std::optional<std::string> uri;
};

Task<void> Bridge::start(StartRequest request) {
    assert(executor_.isCurrent());
    if (busy_ || active_) co_return;
    setBusy(true);
    setStatus(BridgeStatus::Phase::starting);
    setDiagnostics({});

    StartAttempt attempt;
    std::exception_ptr failure;
    try {
        co_await runStart(attempt, std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    // On success runStart() has already cleared busy_. The clean-up sits below the handler because
    // it has to be awaited.
    if (!failure) co_return;

    co_await cleanUpFailedStart(attempt);
    const Failure reported = Failure::of(failure);
    const bool portInUse = reported.kind == ErrorKind::portInUse;
    setStatus(portInUse ? BridgeStatus::Phase::portInUse : BridgeStatus::Phase::startFailed, reported);
    addNote({.kind = ReportNote::Kind::failure, .failure = reported});
    setBusy(false);
}

// The attempt is filled in by reference and must outlive this coroutine; start() holds it in its
// own frame while waiting. The port and, for mp3, ffmpeg are checked first, so a bad request fails
// before the speaker is contacted or the capture opened.
Task<void> Bridge::runStart(StartAttempt& attempt, StartRequest request) {
    const std::string& target = request.target;
    const AudioFormat format = request.format;
    const auto port = streamPort(request.portText);
    if (!port) throw SonosError(ErrorKind::invalidPort);
    attempt.port = *port;
    if (format == AudioFormat::mp3) attempt.ffmpeg = environment_.locateFFmpeg();

    attempt.room = co_await sonos_.resolve(target);
    const std::string coordinator = attempt.room.address;
    attempt.address = localAddress(request.override, attempt.room);

    setDiagnostics(
        {.route = routeReport(attempt.room, attempt.address, attempt.port), .mode = format, .ffmpeg = attempt.ffmpeg});

    co_await freeStaleStream(coordinator, attempt.address, attempt.port);

    attempt.capture = co_await openCapture(request.muteLocal, request.bufferMS, false);
    const int rate = attempt.capture->sampleRate();
    // Formats other than mp3 go out at the capture's own rate: 48000 passes, 96000 is refused.
    if (format != AudioFormat::mp3 && rate != 44100 && rate != 48000) {
        throw SonosError({.kind = ErrorKind::unsupportedSampleRate, .format = format});
    }
    if (!attempt.capture->ring()) throw SonosError(ErrorKind::audioBufferMissing);
    attempt.server = co_await listenerForStream(attempt.address, attempt.port);

    // A set, because the target may itself be the coordinator or one of the peers.
    std::set<std::string> allowed(attempt.room.peers.begin(), attempt.room.peers.end());
    allowed.insert(target);
    allowed.insert(coordinator);
    const std::string url = attempt.server->openStream(format, rate, std::move(allowed),
                                                       {.buffer = std::chrono::milliseconds(request.bufferMS)});
    // Noted at once, so that a failure in creating the encoder still ends the session.
    attempt.sessionOpen = true;
    // The encoder is given the address of the capture's beat along with its ring, so the capture
    // must stay alive while the encoder runs. It is in place before the capture starts.
    attempt.encoder =
        Encoder::create(streamQueue_, std::make_shared<StreamServerSink>(attempt.server), attempt.ffmpeg,
                        {attempt.capture->ring(), &attempt.capture->beat()}, rate, request.bufferMS, format);
    co_await startCapture(attempt.capture);
    // Recorded before the request: setStream() may fail after the speaker has taken the stream,
    // and the clean-up must then know what to look for.
    attempt.uri = SonosClient::streamURI(url, format);

    co_await sonos_.setStream(coordinator, url, format);
    // The new stream has replaced the old one at the speaker, so nothing is left to stop there. If
    // Play fails next, the clean-up starts without an old entry.
    pendingStops_.erase(coordinator);
    co_await playOrAcceptTransition(coordinator, *attempt.uri);

    // Must be set before startMonitor(), whose first pass ends the monitor when there is no
    // playback.
    playback_ = Playback{attempt.room,   attempt.address, attempt.port, format, attempt.capture,
                         attempt.server, attempt.encoder, *attempt.uri, url};
    setActive(true);
    setStatus(BridgeStatus::Phase::waitingForFetch);
    // The monitor's first pass runs inside startMonitor(); should it end the stream at once
    // (an encoder that failed already), its stop() must not be refused as overlapping.
    setBusy(false);
    startMonitor();
}

// A stream this program left on the coordinator, from an earlier run or a stop the speaker did
// not confirm, is stopped before the new one; failing that is reported but does not end the start.
Task<void> Bridge::freeStaleStream(std::string coordinator, std::string address, std::uint16_t port) {
    try {
        auto previous = co_await sonos_.previousBridgeStream(coordinator, address, port);
        if (previous) pendingStops_[coordinator] = *previous;
    } catch (const std::exception&) {
        // Not knowing about an old stream is no reason to refuse a new one.
    }
    // An entry can also stem from an earlier start or stop, so it is honoured even when the query
    // above failed.
    if (!pendingStops_.contains(coordinator)) co_return;
    setStatus(BridgeStatus::Phase::releasingPrevious);
    std::exception_ptr releaseFailure;
    try {
        co_await releasePreviousStream(coordinator);
    } catch (...) {
        releaseFailure = std::current_exception();
    }
    if (releaseFailure) addFailureNote(ReportNote::Kind::previousSession, releaseFailure);
    setStatus(BridgeStatus::Phase::starting);
}

// A speaker may answer Play with an error while it is already fetching the stream; then the
// start has worked all the same.
Task<void> Bridge::playOrAcceptTransition(std::string coordinator, std::string uri) {
    std::exception_ptr playFailure;
    try {
        co_await sonos_.play(coordinator);
    } catch (...) {
        playFailure = std::current_exception();
    }
    if (!playFailure) co_return;
    bool playing = false;
    try {
        const auto state = co_await sonos_.transportState(coordinator, std::nullopt);
        // The state alone could belong to another source, so the URI has to match as well. For a
        // state such as STOPPED the second question is not sent, and the play error stands.
        playing = (state == "PLAYING" || state == "TRANSITIONING") && co_await sonos_.isCurrentStream(coordinator, uri);
    } catch (const std::exception&) {
        // The play error is the one to report.
    }
    if (!playing) std::rethrow_exception(playFailure);
}

// The encoder stops first because it reads the capture's ring. Parts never built are passed over,
// and the listener itself stays up in listener_ for the next start.
Task<void> Bridge::cleanUpFailedStart(StartAttempt& attempt) {
    if (attempt.encoder) attempt.encoder->stop();
    co_await closeCapture(std::move(attempt.capture));
    if (attempt.sessionOpen) attempt.server->endStream();
    if (!attempt.uri) co_return;

    const std::string coordinator = attempt.room.address;
    // A copy, since the entry may be overwritten or removed below.
    std::optional<std::string> previous;
    if (auto found = pendingStops_.find(coordinator); found != pendingStops_.end()) previous = found->second;
    std::exception_ptr cleanupFailure;
    try {
        // Stops the speaker just when it still has this attempt's stream; a source chosen there
        // meanwhile is left playing.
        if (co_await sonos_.isCurrentStream(coordinator, *attempt.uri)) {
            pendingStops_[coordinator] = *attempt.uri;
            co_await releasePreviousStream(coordinator);
        }
    } catch (...) {
        cleanupFailure = std::current_exception();
    }
    if (!cleanupFailure) co_return;
    // Keeps the stop owed for the next start. If setStream() worked, Play failed and the speaker
    // then stopped answering, the entry is already erased and previous is empty, so this attempt's
    // URI is stored.
    if (!pendingStops_.contains(coordinator)) pendingStops_[coordinator] = previous.value_or(*attempt.uri);
    addFailureNote(ReportNote::Kind::cleanUp, cleanupFailure);
}

// Keeps one listener across streams and replaces it when address or port changed or it declines
// reuse.
Task<std::shared_ptr<StreamServer>> Bridge::listenerForStream(std::string address, std::uint16_t port) {
    if (listener_) {
        if (listener_->address() == address && listener_->port() == port && listener_->canReuse(address, port)) {
            co_return listener_;
        }
        auto old = listener_;
        // Waited for before listening again, as the new listener may need the same port. Should
        // listen() then throw, listener_ is empty and the next start makes a fresh one.
        co_await old->stop();
        listener_.reset();
    }
    auto server = co_await StreamServer::listen(streamQueue_, address, port, environment_.listeners);
    listener_ = server;
    co_return server;
}

}  // namespace kelmora
