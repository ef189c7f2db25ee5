/*
 * Turns interleaved 24-bit stereo samples into whole FLAC frames held in memory, using functions
 * looked up in a loaded libFLAC. The constructor configures the encoder, and its initialization
 * already calls collect(), which gathers the stream header. Each encode() then switches collect()
 * to frame bytes, runs libFLAC, and passes the finished frames to the sink. The heap-allocated
 * Output is the state both sides share.
 */
#include "protocol/FLACEncoder.hpp"

#include "protocol/SonosError.hpp"

#include <limits>
#include <utility>

namespace kelmora {

// `samples` is above 0 for the bytes of an audio frame and 0 for metadata; a frame begins with
// its sync code. Nothing may escape into libFLAC: a failure is its fatal error.
flac::WriteStatus FLACEncoder::collect(const flac::StreamEncoder*, const std::uint8_t* buffer, std::size_t bytes,
                                       std::uint32_t samples, std::uint32_t, void* clientData) noexcept {
    if (buffer == nullptr || clientData == nullptr) return flac::writeFatalError;
    auto& output = *static_cast<Output*>(clientData);
    try {
        if (!output.encoding) {
            output.header.insert(output.header.end(), buffer, buffer + bytes);
            return flac::writeOk;
        }
        const bool begins = bytes >= 2 && buffer[0] == 0xFF && buffer[1] == 0xF8;
        // A new entry needs both a sync code and audio samples; any other piece is joined to the
        // last frame. The first piece opens an entry regardless, so back() below is valid. Offsets
        // are stored rather than pointers because `bytes` may reallocate as it grows.
        if (output.frames.empty() || (samples > 0 && begins)) output.frames.push_back({output.bytes.size(), 0});
        output.bytes.insert(output.bytes.end(), buffer, buffer + bytes);
        output.frames.back().samples += samples;
    } catch (...) {
        return flac::writeFatalError;
    }
    return flac::writeOk;
}

// `library` must not be null: it is dereferenced in the initializer list, through the member,
// because the parameter has been moved from by then.
FLACEncoder::FLACEncoder(std::shared_ptr<const FLACLibrary> library, int sampleRate)
    : library_(std::move(library)), bytes_(std::make_unique<Output>()), encoder_(nullptr, Deleter{library_->destroy}) {
    if (sampleRate != 44100 && sampleRate != 48000) throw SonosError(ErrorKind::flacEncoderNotCreated);
    encoder_.reset(library_->create());
    if (!encoder_) throw SonosError(ErrorKind::flacEncoderNotCreated);
    flac::StreamEncoder* encoder = encoder_.get();
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    const bool configured = library_->setChannels(encoder, 2) && library_->setBits(encoder, 24) &&
                            library_->setRate(encoder, rate) && library_->setCompression(encoder, 0) &&
                            library_->setBlockSize(encoder, 512);
    // Without seek and tell callbacks libFLAC cannot go back to rewrite the header, so the bytes
    // collected during this call stay as they are.
    if (!configured ||
        library_->initialize(encoder, collect, nullptr, nullptr, nullptr, bytes_.get()) != flac::initStatusOk) {
        throw SonosError(ErrorKind::flacEncoderNotStarted);
    }
}

// Member by member in release order: the replaced encoder is deleted while its buffer and its
// library (perhaps held by nobody else) are still there.
FLACEncoder& FLACEncoder::operator=(FLACEncoder&& other) noexcept {
    if (this != &other) {
        encoder_ = std::move(other.encoder_);
        bytes_ = std::move(other.bytes_);
        library_ = std::move(other.library_);
    }
    return *this;
}

void FLACEncoder::encode(const std::int32_t* samples, std::size_t frames, FrameSink& sink) {
    if (frames > std::numeric_limits<std::uint32_t>::max()) throw SonosError(ErrorKind::flacNoAudio);
    Output& output = *bytes_;
    // Must be set before process() runs, or audio bytes would be appended to the stream header.
    output.encoding = true;
    output.bytes.clear();
    output.frames.clear();
    if (!library_->process(encoder_.get(), samples, static_cast<std::uint32_t>(frames)))
        throw SonosError(ErrorKind::flacNoAudio);
    const std::span<const std::uint8_t> all(output.bytes);
    for (std::size_t i = 0; i < output.frames.size(); ++i) {
        // A frame ends where the next begins, the last at the end of the buffer: begins 0 and 900
        // in 1500 bytes give 900 and 600 bytes. The spans point into `output.bytes`, which the
        // next encode() clears, so a sink that keeps a frame must copy it.
        const std::size_t end = i + 1 < output.frames.size() ? output.frames[i + 1].begin : all.size();
        sink.frame(all.subspan(output.frames[i].begin, end - output.frames[i].begin), output.frames[i].samples);
    }
}

}  // namespace kelmora
