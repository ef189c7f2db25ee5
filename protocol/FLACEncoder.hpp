#pragma once

#include "protocol/FLACLibrary.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelmora {

// One libFLAC stream encoder of 24-bit stereo at block size 512, writing into memory; one per
// listening client, so every client gets a complete stream of its own, header first. Runs on
// the stream queue only.
class FLACEncoder {
public:
    // Throws SonosError when the rate is neither 44100 nor 48000 or libFLAC refuses the
    // encoder. On success the collected bytes already hold the stream header.
    FLACEncoder(std::shared_ptr<const FLACLibrary> library, int sampleRate);

    // A moved-from encoder may only be destroyed or assigned to.
    FLACEncoder(const FLACEncoder&) = delete;
    FLACEncoder& operator=(const FLACEncoder&) = delete;
    FLACEncoder(FLACEncoder&&) noexcept = default;
    FLACEncoder& operator=(FLACEncoder&& other) noexcept;

    // The stream header collected at creation; afterwards nothing is kept.
    std::vector<std::uint8_t> takeBytes();

    // Encodes interleaved frames of 24-bit values (left, right, …) and appends what libFLAC
    // produced to `bytes`: nothing until a block of 512 frames is complete. Throws SonosError
    // when libFLAC fails.
    void encode(const std::int32_t* samples, std::size_t frames, std::vector<std::uint8_t>& bytes);

private:
    // Where libFLAC's write callback puts the bytes: into the block being encoded, or else
    // into the header collected at creation.
    struct Output {
        std::vector<std::uint8_t> header;
        std::vector<std::uint8_t>* block = nullptr;
    };
    static flac::WriteStatus collect(const flac::StreamEncoder* encoder, const std::uint8_t* buffer,
                                     std::size_t bytes, std::uint32_t samples, std::uint32_t frame, void* output);

    struct Deleter {
        void (*destroy)(flac::StreamEncoder*);
        void operator()(flac::StreamEncoder* encoder) const noexcept { destroy(encoder); }
    };

    // Declared so that the encoder goes first, then the buffer its write callback fills, then
    // the library that holds its code. The buffer lives on the heap so that its address, handed
    // to libFLAC as client data, survives a move.
    std::shared_ptr<const FLACLibrary> library_;
    std::unique_ptr<Output> bytes_;
    std::unique_ptr<flac::StreamEncoder, Deleter> encoder_;
};

}  // namespace kelmora
