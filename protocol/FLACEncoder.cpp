#include "protocol/FLACEncoder.hpp"

#include "protocol/SonosError.hpp"

#include <limits>
#include <utility>

namespace kelmora {

// `samples` is above 0 for the bytes of an audio frame and 0 for metadata.
flac::WriteStatus FLACEncoder::collect(const flac::StreamEncoder*, const std::uint8_t* buffer, std::size_t bytes,
                                       std::uint32_t samples, std::uint32_t, void* clientData) {
    if (buffer == nullptr || clientData == nullptr) return flac::writeFatalError;
    auto& output = *static_cast<Output*>(clientData);
    auto& collected = output.block ? *output.block : output.header;
    if (bytes > 0) collected.insert(collected.end(), buffer, buffer + bytes);
    if (output.block) output.samples += samples;
    return flac::writeOk;
}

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

std::uint32_t FLACEncoder::encode(const std::int32_t* samples, std::size_t frames, std::vector<std::uint8_t>& bytes) {
    if (frames > std::numeric_limits<std::uint32_t>::max()) throw SonosError(ErrorKind::flacNoAudio);
    bytes_->block = &bytes;
    bytes_->samples = 0;
    const bool processed = library_->process(encoder_.get(), samples, static_cast<std::uint32_t>(frames));
    bytes_->block = nullptr;
    if (!processed) throw SonosError(ErrorKind::flacNoAudio);
    return bytes_->samples;
}

}  // namespace kelmora
