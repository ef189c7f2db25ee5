/*
 * Produces a stereo sine tone in real time in place of captured sound. Starting resets the
 * counters and sets a 10 ms timer, and each tick hands the callback the frames that the clock says
 * are due. A shared server flag, when given, decides whether a tap can be created and, once false,
 * ends delivery with one loss report.
 */
#include "tests/session/ToneCaptureBackend.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelmora {

namespace {

// PulseAudio's codes for a server that went away and one that is not there.
constexpr int connectionTerminated = 11;
constexpr int connectionRefused = 6;

}  // namespace

int ToneCaptureBackend::createTap(const Tap&) {
    return settings_.server && !*settings_.server ? connectionRefused : 0;
}

int ToneCaptureBackend::readFormat(Format& format) {
    format.sampleRate = settings_.sampleRate;
    format.formatID = Format::linearPCM;
    format.formatFlags = Format::isFloat;
    // Two channels of 4-byte floats.
    format.bytesPerFrame = 8;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return 0;
}

int ToneCaptureBackend::startDevice() {
    if (settings_.startStatus != 0) return settings_.startStatus;
    // The reset comes before the timer exists, so the first delivery starts from zero.
    queue_.sync([this] {
        started_ = std::chrono::steady_clock::now();
        delivered_ = 0;
        dropped_ = false;
    });
    timer_.emplace(queue_, std::chrono::milliseconds(10), [this] { deliver(); });
    return 0;
}

void ToneCaptureBackend::stopDevice() noexcept {
    if (timer_) timer_->cancel();
}

void ToneCaptureBackend::deliver() {
    if (dropped_) return;
    if (settings_.server && !*settings_.server) {
        dropped_ = true;
        callback_.reportLoss(connectionTerminated);
        return;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    // The amount follows elapsed time, not ticks, so a late tick catches up: at 48000 Hz, 25 ms
    // after the start with nothing delivered, 1200 frames go out as 480, 480 and 240.
    const auto due = static_cast<std::uint64_t>(elapsed.count() * settings_.sampleRate);
    const std::uint64_t piece = static_cast<std::uint64_t>(settings_.sampleRate / 100);
    while (delivered_ < due) {
        const std::uint64_t frames = std::min(piece, due - delivered_);
        if (settings_.level > 0) {
            piece_.resize(2 * frames);
            for (std::uint64_t i = 0; i < frames; ++i) {
                // Counting from the first frame keeps the wave continuous across pieces.
                const double phase = 2 * std::numbers::pi * settings_.frequency * static_cast<double>(delivered_ + i) /
                                     settings_.sampleRate;
                piece_[2 * i] = piece_[2 * i + 1] = settings_.level * static_cast<float>(std::sin(phase));
            }
            const CaptureBuffer buffer{piece_.data(), piece_.size() * sizeof(float)};
            callback_(std::span<const CaptureBuffer>(&buffer, 1));
        }
        // Advances at level 0 too, where time passes without callbacks.
        delivered_ += frames;
    }
}

}  // namespace kelmora
