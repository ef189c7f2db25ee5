#pragma once

#include "protocol/AudioFormat.hpp"
#include "protocol/FLACLibrary.hpp"
#include "server/DelayRule.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelmora {

// One stream served by the StreamServer: where it is fetched, in which format, by whom, and what
// every listener receives before the audio. Built on the controller's thread, then owned and
// read by the server on its queue.
struct StreamSession {
    // "/" + random lower-case UUID + "/live." + the format's raw value.
    std::string path;
    AudioFormat format;
    // Remote host texts (dotted quads) that may connect.
    std::set<std::string> allowed;
    std::int32_t sampleRate = 0;
    // The 44-byte WAV header for WAV sessions, empty otherwise.
    std::vector<std::uint8_t> waveHeader;
    // Only for FLAC sessions: the session's encoder is made from it.
    std::shared_ptr<const FLACLibrary> flacLibrary;
    // What each listener's backlog may be.
    DelayLimits limits;
};

}  // namespace kelmora
