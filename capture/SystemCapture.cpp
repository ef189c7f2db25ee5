/*
 * Builds a recording in four server steps, tap, format, device and callback, and starts it as a
 * fifth. Each step that leaves something on the server sets a flag once it succeeds, and
 * releaseServer() reads those flags, so a failure at any point can be unwound. The callback gets
 * raw pointers to the ring, the beat and the loss code, so it has to be gone before they are.
 * reconnect() repeats the steps around the existing ring, whose layout and rate must therefore
 * stay the same.
 */
#include "capture/SystemCapture.hpp"

#include "capture/PulseCaptureBackend.hpp"
#include "protocol/SonosError.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace kelmora {

namespace {

using Format = CaptureBackend::Format;

bool isStereoFloat32(const Format& format) {
    return format.formatID == Format::linearPCM && (format.formatFlags & Format::isFloat) != 0 &&
           (format.formatFlags & Format::isBigEndian) == 0 && format.bitsPerChannel == 32 &&
           format.channelsPerFrame == 2 && std::isfinite(format.sampleRate) && format.sampleRate >= 8000 &&
           format.sampleRate <= 384000;
}

bool isPlanar(const Format& format) {
    return (format.formatFlags & Format::isNonInterleaved) != 0;
}

// Twice the chosen buffering, never less than 4096 frames; buffering beyond ten seconds counts as
// ten seconds, so an absurd value cannot ask for a ring of terabytes.
std::size_t ringCapacity(int sampleRate, int bufferMS) {
    constexpr int longestBufferMS = 10000;
    // The product is in frames times milliseconds and needs 64 bits: 384000 * 10000 exceeds a
    // 32-bit int.
    const std::int64_t frames = static_cast<std::int64_t>(sampleRate) * std::min(bufferMS, longestBufferMS);
    // 2048000 / 1000 * 2 is 4096, so both branches meet here. At 48000 Hz, 40 ms gives 1920000 and
    // thus 4096 frames, while 100 ms gives 4800 * 2 = 9600. A zero or negative buffering also ends
    // here.
    if (frames < 2048000) return 4096;
    return static_cast<std::size_t>(frames / 1000) * 2;
}

}  // namespace

SystemCapture::SystemCapture(SerialQueue& beatQueue, bool muteLocal, int bufferMS, bool captureCurrentProcess)
    : SystemCapture(std::make_unique<PulseCaptureBackend>(beatQueue), beatQueue, muteLocal, bufferMS,
                    captureCurrentProcess) {}

SystemCapture::SystemCapture(std::unique_ptr<CaptureBackend> backend, SerialQueue& beatQueue, bool muteLocal,
                             int bufferMS, bool captureCurrentProcess)
    : backend_(std::move(backend)), beat_(beatQueue) {
    try {
        prepare(muteLocal, bufferMS, captureCurrentProcess);
    } catch (...) {
        // The destructor does not run when this constructor throws, so the steps already made are
        // undone here.
        close();
        throw;
    }
}

SystemCapture::~SystemCapture() {
    close();
}

void SystemCapture::check(ErrorKind step, int status) {
    if (status == 0) return;
    throw SonosError({.kind = step, .code = std::to_string(status)});
}

// Needs the backend to tell a silent server from a refusal, which the static check() cannot.
void SystemCapture::require(ErrorKind step, int status) const {
    if (status == 0 || !backend_->unanswered(status)) return check(step, status);
    const std::string code = std::to_string(status);
    throw SonosError(
        Failure{.kind = ErrorKind::soundServerUnanswered, .code = code}.withCause({.kind = step, .code = code}));
}

void SystemCapture::repairStaleRedirect() noexcept {
    PulseCaptureBackend::repairStaleRedirects();
}

void SystemCapture::prepare(bool muteLocal, int bufferMS, bool captureCurrentProcess) {
    tapSettings_ = CaptureBackend::Tap{muteLocal, !captureCurrentProcess};
    require(ErrorKind::captureTapFailed, backend_->createTap(tapSettings_));
    tap_ = true;

    Format format;
    require(ErrorKind::captureFormatFailed, backend_->readFormat(format));
    if (!isStereoFloat32(format)) throw SonosError(ErrorKind::unsupportedCaptureFormat);
    planar_ = isPlanar(format);
    // One float per frame in each planar buffer, or two interleaved in one.
    if (format.bytesPerFrame != (planar_ ? 4u : 8u)) throw SonosError(ErrorKind::unexpectedFrameFormat);
    sampleRate_ = static_cast<int>(std::lround(format.sampleRate));

    ring_.reset(audio_ring_create(ringCapacity(sampleRate_, bufferMS)));
    if (!ring_) throw SonosError(ErrorKind::audioBufferNotCreated);

    require(ErrorKind::captureDeviceFailed, backend_->createDevice(sampleRate_));
    device_ = true;

    require(ErrorKind::captureCallbackFailed,
            backend_->registerCallback(CaptureCallback(ring_.get(), planar_, &beat_, &lost_)));
    proc_ = true;
}

void SystemCapture::start() {
    if (!proc_) throw SonosError(ErrorKind::audioCallbackMissing);
    require(ErrorKind::captureStartFailed, backend_->startDevice());
    running_ = true;
}

void SystemCapture::reconnect() {
    // The ring exists from prepare() until close(), so a closed capture is refused here.
    if (!ring_) throw SonosError(ErrorKind::audioCallbackMissing);
    // After a failed attempt the filler is still running and is kept.
    if (!silence_) silence_.emplace(ring_.get(), sampleRate_, beat_);
    releaseServer();
    // Cleared between the old callback's removal and the new one's registration, so that a loss
    // reported by the new recording is not erased.
    lost_ = 0;
    require(ErrorKind::captureTapFailed, backend_->createTap(tapSettings_));
    tap_ = true;
    Format format;
    require(ErrorKind::captureFormatFailed, backend_->readFormat(format));
    // The callback and the ring's readers were set up for the first format, so another layout or
    // rate cannot continue in this ring.
    if (!isStereoFloat32(format) || isPlanar(format) != planar_ ||
        static_cast<int>(std::lround(format.sampleRate)) != sampleRate_) {
        throw SonosError(ErrorKind::unsupportedCaptureFormat);
    }
    require(ErrorKind::captureDeviceFailed, backend_->createDevice(sampleRate_));
    device_ = true;
    require(ErrorKind::captureCallbackFailed,
            backend_->registerCallback(CaptureCallback(ring_.get(), planar_, &beat_, &lost_)));
    proc_ = true;
    require(ErrorKind::captureStartFailed, backend_->startDevice());
    running_ = true;
    // The recording takes over the ring from the silence (which may add a tick's worth).
    silence_.reset();
}

void SystemCapture::releaseServer() noexcept {
    if (proc_) {
        if (running_) backend_->stopDevice();
        backend_->destroyCallback();
        proc_ = false;
        running_ = false;
    }
    if (device_) {
        backend_->destroyDevice();
        device_ = false;
    }
    if (tap_) {
        backend_->destroyTap();
        tap_ = false;
    }
}

void SystemCapture::close() noexcept {
    // The callback and the silence both write into the ring, so they go first.
    releaseServer();
    silence_.reset();
    ring_.reset();
}

}  // namespace kelmora
