#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace kelmora {

// A sound file opened for reading with libsndfile.
//
// Threads: any one thread at a time.
class SoundFile {
public:
    SoundFile() noexcept = default;
    explicit SoundFile(const std::string& path) noexcept;
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SoundFile(SoundFile&& other) noexcept;
    SoundFile& operator=(SoundFile&& other) noexcept;
    ~SoundFile();

    explicit operator bool() const noexcept { return file_ != nullptr; }
    int channels() const noexcept { return info_.channels; }
    int sampleRate() const noexcept { return info_.samplerate; }

    // Every remaining frame as interleaved floats in -1 … 1.
    std::vector<float> readAll();

private:
    void release() noexcept;

    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

}  // namespace kelmora
