#pragma once

#include "protocol/AudioFormat.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmora {

// The stream URIs a speaker is told to play and how a reported URI is recognised as ours.
// Pure; any thread.
struct StreamUri {
    // The URL itself for WAV and FLAC; for MP3 the "x-rincon-mp3radio:" form, so that the speaker
    // treats it as an internet radio.
    static std::string forURL(std::string_view httpURL, AudioFormat format);
    // The radio form turned back into its http form; anything else unchanged.
    static std::string normalized(std::string_view uri);
    // Whether `uri` (in either form) is a stream this application serves on host:port:
    // http://host:port/<uuid>/live.<wav|flac|mp3>, with nothing else in it.
    static bool isBridgeStream(std::string_view uri, std::string_view host, std::uint16_t port);
};

}  // namespace kelmora
