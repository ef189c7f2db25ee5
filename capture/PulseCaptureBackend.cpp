/*
 * Takes a capture through stages that depend on their order: connect and find the default sink,
 * read its format, optionally redirect the output, open a recorder, start it. The stages hand over
 * through target_, which readFormat points at the real sink's monitor and createDevice may repoint
 * at the null sink's before registerCallback opens it. Teardown goes the other way, and a stage
 * that was not reached is skipped. Requests to the server run under the mainloop's lock; the
 * recorder is opened, started, stopped and released outside it.
 */
#include "capture/PulseCaptureBackend.hpp"

#include "capture/PipeWireRecorder.hpp"
#include "capture/PulseRecorder.hpp"

#include <pulse/error.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto connectTimeout = 5s;

// The stream-restore database's entry for the recording stream (its connection's application
// name, no media role): the server makes it when the stream appears.
constexpr const char* recordingEntry = "source-output-by-application-name:Kelmora";

bool hasEntry(PulseRequests& requests, const char* name) {
    std::vector<PulseRequests::RestoreEntry> entries;
    if (requests.restoreEntries(entries) != 0) return false;
    return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.name == name; });
}

}  // namespace

PulseCaptureBackend::~PulseCaptureBackend() {
    destroyCallback();
    destroyDevice();
    destroyTap();
}

int PulseCaptureBackend::repairStaleRedirects() {
    PulseMainloop loop;
    if (!loop.start()) return PA_ERR_INTERNAL;
    int status = 0;
    {
        // The block releases the requests and the context under the lock, then the lock itself: a
        // threaded mainloop must not be stopped by a thread holding it.
        PulseMainloop::Lock lock(loop);
        PulseContext context(loop, "Kelmora");
        status = context.connect(connectTimeout);
        if (status == 0) {
            PulseRequests requests(loop, context);
            status = requests.subscribe();
            if (status == 0) {
                status = SinkRedirect::repairStale(requests, RedirectLedgerFile::forServer(context.server()));
            }
        }
    }
    loop.stop();
    return status;
}

bool PulseCaptureBackend::unanswered(int status) const noexcept {
    return status == PA_ERR_TIMEOUT || status == ETIMEDOUT;
}

int PulseCaptureBackend::createTap(const Tap& tap) {
    // Made anew after a loss: whatever a failed attempt left goes first, and a loop once stopped
    // does not run again.
    destroyCallback();
    destroyDevice();
    destroyTap();
    tap_ = tap;
    loop_ = PulseMainloop();
    // A cookie kept from an earlier PipeWire server would make registerCallback try the native
    // recorder against its successor.
    pipeWireCookie_.reset();
    if (!loop_.start()) return PA_ERR_INTERNAL;
    PulseMainloop::Lock lock(loop_);
    context_ = PulseContext(loop_, "Kelmora");
    if (const int status = context_.connect(connectTimeout)) return status;
    requests_.emplace(loop_, context_);
    if (const int status = requests_->subscribe()) return status;
    if (const int status = SinkRedirect::repairStale(*requests_, RedirectLedgerFile::forServer(context_.server()))) {
        return status;
    }
    PulseRequests::Server server;
    if (const int status = requests_->server(server)) return status;
    // PipeWire's pulse server names itself along the lines of "PulseAudio (on PipeWire ...)",
    // hence the substring search.
    if (server.name.find("PipeWire") != std::string::npos) pipeWireCookie_ = server.cookie;
    return requests_->defaultSink(realSink_);
}

int PulseCaptureBackend::readFormat(Format& format) {
    PulseMainloop::Lock lock(loop_);
    PulseRequests::Sink sink;
    if (const int status = requests_->findSink(realSink_, sink)) return status;
    target_ = {sink.name, sink.monitor, sink.rate};
    format = Format{};
    format.sampleRate = sink.rate;
    format.formatID = Format::linearPCM;
    format.formatFlags = Format::isFloat;
    // Two interleaved channels of 4 bytes each: 8 bytes a frame.
    format.bytesPerFrame = 2 * sizeof(float);
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return 0;
}

int PulseCaptureBackend::createDevice(int sampleRate) {
    if (!tap_.muteLocal) return 0;
    int status = 0;
    {
        PulseMainloop::Lock lock(loop_);
        redirect_.emplace(*requests_, realSink_, RedirectLedgerFile::forServer(context_.server()));
        status = redirect_->apply(sampleRate, tap_.excludeCurrentProcess);
        // Keeps the rate readFormat stored, so readFormat has to come first; sampleRate goes to
        // the redirect alone.
        if (status == 0) target_ = {SinkRedirect::sinkName, redirect_->monitor(), target_.rate};
    }
    // A redirect that failed halfway is undone here, after the block, as destroyDevice takes the
    // lock itself.
    if (status) destroyDevice();
    return status;
}

int PulseCaptureBackend::registerCallback(CaptureCallback callback) {
    {
        PulseMainloop::Lock lock(loop_);
        // Asked before the stream exists; afterwards the server's new entry would look like an old
        // one.
        recordingEntryExisted_ = hasEntry(*requests_, recordingEntry);
    }
    if (pipeWireCookie_) {
        auto native = std::make_unique<PipeWireRecorder>(beatQueue_);
        // Only a failed connect falls through to the pulse recorder; a failed open is returned to
        // the caller.
        if (native->connect(*pipeWireCookie_) == 0) {
            recorder_ = std::move(native);
            nativePipeWire_ = true;
            return recorder_->open(target_, callback);
        }
    }
    recorder_ = std::make_unique<PulseRecorder>(beatQueue_);
    return recorder_->open(target_, callback);
}

int PulseCaptureBackend::startDevice() {
    return recorder_->start();
}

void PulseCaptureBackend::stopDevice() noexcept {
    if (recorder_) recorder_->stop();
}

void PulseCaptureBackend::destroyCallback() noexcept {
    if (!recorder_) return;
    recorder_.reset();
    nativePipeWire_ = false;
    // A capture leaves no entry of its own behind.
    PulseMainloop::Lock lock(loop_);
    // An entry that was there before the capture stays, with whatever settings it holds.
    if (!recordingEntryExisted_ && context_.ready()) requests_->deleteRestoreEntries({recordingEntry});
}

void PulseCaptureBackend::destroyDevice() noexcept {
    if (!redirect_) return;
    PulseMainloop::Lock lock(loop_);
    // Undoing takes requests to the server, so on a lost connection the redirect is just dropped.
    if (context_.ready()) redirect_->undo();
    redirect_.reset();
}

void PulseCaptureBackend::destroyTap() noexcept {
    // Without a context, as when the loop failed to start, just the loop is left to stop.
    if (!context_) {
        loop_.stop();
        return;
    }
    {
        PulseMainloop::Lock lock(loop_);
        requests_.reset();
        context_ = PulseContext();
    }
    loop_.stop();
}

}  // namespace kelmora
