#include "capture/SilenceFiller.hpp"

#include <algorithm>
#include <array>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto period = 20ms;
constexpr std::size_t chunkFrames = 1024;
// Zeros for whole chunks of stereo frames, written without allocating.
constexpr std::array<float, 2 * chunkFrames> silence{};

}  // namespace

SilenceFiller::SilenceFiller(audio_ring* ring, int sampleRate, const Beat& beat)
    : ring_(ring), sampleRate_(sampleRate), beat_(beat), timer_(beat.queue(), period, [this] { tick(); }) {}

void SilenceFiller::tick() {
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_);
    const auto due = static_cast<std::uint64_t>(elapsed.count() * sampleRate_);
    if (due <= written_) return;
    // A stall of the queue is not made up for with a burst: a tenth of a second at most.
    const std::uint64_t frames = std::min<std::uint64_t>(due - written_, sampleRate_ / 10);
    written_ = due;
    for (std::uint64_t left = frames; left > 0;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunkFrames));
        audio_ring_write(ring_, silence.data(), nullptr, piece);
        left -= piece;
    }
    beat_.fire();
}

}  // namespace kelmora
