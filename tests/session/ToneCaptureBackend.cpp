/*
 * Produces sine audio on a thread of its own and hands it to the registered callback every 10 ms.
 * The callback must be registered before the device starts, and stopping joins the thread, so no
 * callback runs afterwards.
 */
#include "tests/session/ToneCaptureBackend.hpp"

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace kelmora {

int ToneCaptureBackend::readFormat(Format& format) {
    format.sampleRate = settings_.sampleRate;
    format.formatID = Format::linearPCM;
    format.formatFlags = Format::isFloat;
    // Two interleaved channels of 32 bit floats: 2 * 4 bytes.
    format.bytesPerFrame = 8;
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return 0;
}

int ToneCaptureBackend::startDevice() {
    if (settings_.startStatus != 0) return settings_.startStatus;
    running_ = true;
    thread_ = std::thread([this] { deliver(); });
    return 0;
}

void ToneCaptureBackend::stopDevice() noexcept {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void ToneCaptureBackend::deliver() {
    const auto framesPerPiece = static_cast<std::size_t>(settings_.sampleRate / 100);
    std::vector<float> piece(2 * framesPerPiece);
    std::uint64_t frame = 0;
    auto next = std::chrono::steady_clock::now();
    while (running_) {
        if (settings_.level > 0) {
            // frame runs on across pieces, so the sine continues without a jump at their borders.
            for (std::size_t i = 0; i < framesPerPiece; ++i, ++frame) {
                const double phase =
                    2 * std::numbers::pi * settings_.frequency * static_cast<double>(frame) / settings_.sampleRate;
                piece[2 * i] = piece[2 * i + 1] = settings_.level * static_cast<float>(std::sin(phase));
            }
            const CaptureBuffer buffer{piece.data(), piece.size() * sizeof(float)};
            callback_(std::span<const CaptureBuffer>(&buffer, 1));
        }
        // Advancing a fixed schedule, not sleeping 10 ms after the work, keeps delays from adding
        // up.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}

}  // namespace kelmora
