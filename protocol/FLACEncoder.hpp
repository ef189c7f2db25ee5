#pragma once

#include "protocol/FLACLibrary.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelmora {

// One libFLAC stream encoder of 24-bit stereo at block size 512, writing into memory. A stream
// has one: its frames are encoded once and sent to every listener, and each listener starts
// with the stream header and then the next whole frame. Used by one thread at a time (the
// stream queue).
class FLACEncoder {
public:
    // Throws SonosError when the rate is neither 44100 nor 48000 or libFLAC refuses the
    // encoder. On success the stream header is ready.
    FLACEncoder(std::shared_ptr<const FLACLibrary> library, int sampleRate);

    // A moved-from encoder may only be destroyed or assigned to.
    FLACEncoder(const FLACEncoder&) = delete;
    FLACEncoder& operator=(const FLACEncoder&) = delete;
    FLACEncoder(FLACEncoder&&) noexcept = default;
    FLACEncoder& operator=(FLACEncoder&& other) noexcept;

    // What every listener receives first, whenever it joins: the stream marker, STREAMINFO as
    // libFLAC writes it before any audio (total samples, frame sizes and MD5 unknown, as suits a
    // stream without an end) and the comment block.
    const std::vector<std::uint8_t>& streamHeader() const { return bytes_->header; }

    // Encodes interleaved frames of 24-bit values (left, right, …), appends the whole FLAC
    // frames libFLAC completed to `bytes` and returns the samples per channel they hold: none
    // until a block of 512 frames is complete. Throws SonosError when libFLAC fails.
    std::uint32_t encode(const std::int32_t* samples, std::size_t frames, std::vector<std::uint8_t>& bytes);

private:
    // Where libFLAC's write callback puts the bytes: into the block being encoded, or else
    // into the header collected at creation.
    struct Output {
        std::vector<std::uint8_t> header;
        std::vector<std::uint8_t>* block = nullptr;
        std::uint32_t samples = 0;  // of the frames written into `block`
    };
    static flac::WriteStatus collect(const flac::StreamEncoder* encoder, const std::uint8_t* buffer, std::size_t bytes,
                                     std::uint32_t samples, std::uint32_t frame, void* output);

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
