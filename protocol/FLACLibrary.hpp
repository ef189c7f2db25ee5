#pragma once

#include "platform/DynamicLibrary.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelmora {

// The C interface of libFLAC's stream encoder, declared here because libFLAC is loaded at run
// time and its headers are not used. Matches the ABI of libFLAC 1.3 and 1.4.
namespace flac {
struct StreamEncoder;  // libFLAC's opaque encoder
struct StreamMetadata;
using Bool = int;
enum WriteStatus : int { writeOk = 0, writeFatalError = 1 };
constexpr int initStatusOk = 0;
using WriteCallback = WriteStatus (*)(const StreamEncoder* encoder, const std::uint8_t* buffer, std::size_t bytes,
                                      std::uint32_t samples, std::uint32_t currentFrame, void* clientData);
using SeekCallback = int (*)(const StreamEncoder* encoder, std::uint64_t absoluteByteOffset, void* clientData);
using TellCallback = int (*)(const StreamEncoder* encoder, std::uint64_t* absoluteByteOffset, void* clientData);
using MetadataCallback = void (*)(const StreamEncoder* encoder, const StreamMetadata* metadata, void* clientData);
}  // namespace flac

// The loaded libFLAC and the nine stream-encoder functions looked up in it. Loading happens on
// the controller's thread; afterwards the object is only read, from any thread, and is shared
// (std::shared_ptr<const FLACLibrary>) by a stream session and every encoder of its clients.
class FLACLibrary {
public:
    // Where libFLAC is looked for: the copy shipped beside the application, which is used
    // without fallback whenever that file exists, then the distribution's libraries in order.
    struct Locations {
        std::string bundled;
        std::vector<std::string> system;
    };
    static Locations defaultLocations();
    // The bundled copy when it exists, else the first existing system library, else the first
    // system path (so that loading it reports the library as not installed).
    static std::string choosePath(const Locations& locations, const std::function<bool(const std::string&)>& exists);

    // Throws SonosError with the user's message when the library is missing, cannot be loaded
    // or lacks one of the functions.
    FLACLibrary();
    explicit FLACLibrary(const std::string& path);

    FLACLibrary(const FLACLibrary&) = delete;
    FLACLibrary& operator=(const FLACLibrary&) = delete;
    FLACLibrary(FLACLibrary&&) noexcept = default;
    FLACLibrary& operator=(FLACLibrary&&) noexcept = default;

    // libFLAC's functions, all set once constructed: FLAC__stream_encoder_new, _delete,
    // _set_channels, _set_bits_per_sample, _set_sample_rate, _set_compression_level,
    // _set_blocksize, _init_stream and _process_interleaved.
    flac::StreamEncoder* (*create)() = nullptr;
    void (*destroy)(flac::StreamEncoder* encoder) = nullptr;
    flac::Bool (*setChannels)(flac::StreamEncoder* encoder, std::uint32_t value) = nullptr;
    flac::Bool (*setBits)(flac::StreamEncoder* encoder, std::uint32_t value) = nullptr;
    flac::Bool (*setRate)(flac::StreamEncoder* encoder, std::uint32_t value) = nullptr;
    flac::Bool (*setCompression)(flac::StreamEncoder* encoder, std::uint32_t value) = nullptr;
    flac::Bool (*setBlockSize)(flac::StreamEncoder* encoder, std::uint32_t value) = nullptr;
    int (*initialize)(flac::StreamEncoder* encoder, flac::WriteCallback write, flac::SeekCallback seek,
                      flac::TellCallback tell, flac::MetadataCallback metadata, void* clientData) = nullptr;
    flac::Bool (*process)(flac::StreamEncoder* encoder, const std::int32_t* samples, std::uint32_t frames) = nullptr;

private:
    template <typename Function>
    void lookUp(Function& function, const char* suffix);

    DynamicLibrary handle_;
};

}  // namespace kelmora
