#pragma once

#include "protocol/AudioFormat.hpp"

#include <string>
#include <string_view>

namespace kelmora {

// The DIDL-Lite metadata sent with a stream URI: a radio broadcast item for MP3, a music track
// with the URI as its resource for WAV and FLAC. Pure; any thread.
struct DidlLite {
    static std::string metadata(std::string_view streamURI, AudioFormat format);
};

}  // namespace kelmora
