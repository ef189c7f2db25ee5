/*
 * Owns a libsndfile handle that is closed once and passed on by moves, and decodes the file in
 * chunks into one growing vector.
 */
#include "capture/SoundFile.hpp"

#include <utility>

namespace kelmora {

SoundFile::SoundFile(const std::string& path) noexcept {
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    // A file without channels is treated like one that failed to open, so readAll() can size its
    // buffer by the channel count.
    if (file_ && info_.channels <= 0) release();
}

SoundFile::SoundFile(SoundFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), info_(std::exchange(other.info_, SF_INFO{})) {}

SoundFile& SoundFile::operator=(SoundFile&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::exchange(other.file_, nullptr);
        info_ = std::exchange(other.info_, SF_INFO{});
    }
    return *this;
}

SoundFile::~SoundFile() {
    release();
}

void SoundFile::release() noexcept {
    // Clearing the handle while closing it makes a second release() do nothing.
    if (file_) sf_close(std::exchange(file_, nullptr));
}

std::vector<float> SoundFile::readAll() {
    std::vector<float> samples;
    if (!file_) return samples;
    constexpr sf_count_t chunkFrames = 4096;
    std::vector<float> chunk(static_cast<std::size_t>(chunkFrames * info_.channels));
    for (;;) {
        // Counts frames, not samples: 4096 stereo frames fill 8192 floats.
        const sf_count_t frames = sf_readf_float(file_, chunk.data(), chunkFrames);
        if (frames <= 0) break;
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + frames * info_.channels);
    }
    return samples;
}

}  // namespace kelmora
