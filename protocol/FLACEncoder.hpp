#pragma once

#include "protocol/FLACLibrary.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kelmora {

// One libFLAC stream encoder of 24-bit stereo at block size 512, writing into memory. A stream
// has one: its frames are encoded once and sent to every listener, and each listener starts
// with the stream header and then the next whole frame. Used by one thread at a time (the
// stream queue).
class FLACEncoder {
public:
    // Receives the frames libFLAC completes, each whole, with the samples per channel it holds.
    class FrameSink {
    public:
        virtual void frame(std::span<const std::uint8_t> bytes, std::uint32_t samples) = 0;

    protected:
        ~FrameSink() = default;
    };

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

    // Encodes interleaved frames of 24-bit values (left, right, …) and hands every FLAC frame
    // libFLAC completed to `sink`, one by one: none until a block of 512 frames is complete.
    // Throws SonosError when libFLAC fails.
    void encode(const std::int32_t* samples, std::size_t frames, FrameSink& sink);

private:
    // Where libFLAC's write callback puts the bytes: the header collected at creation, then
    // the frames of one encode() call with where each begins (libFLAC writes a frame in one
    // piece, but does not promise to), handed to the sink once libFLAC has returned.
    struct Output {
        struct Frame {
            std::size_t begin;
            std::uint32_t samples;
        };
        std::vector<std::uint8_t> header;
        bool encoding = false;
        std::vector<std::uint8_t> bytes;
        std::vector<Frame> frames;
    };
    static flac::WriteStatus collect(const flac::StreamEncoder* encoder, const std::uint8_t* buffer, std::size_t bytes,
                                     std::uint32_t samples, std::uint32_t frame, void* output) noexcept;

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
