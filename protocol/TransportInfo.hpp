#pragma once

#include <string>

namespace kelmora {

// What a coordinator's GetTransportInfo says: its transport state ("PLAYING", "PAUSED_PLAYBACK",
// "STOPPED", …) and its transport status ("OK", or the error of the last playback); each empty
// when the reply names none. An immutable value; any thread.
struct TransportInfo {
    std::string state;
    std::string status;

    friend bool operator==(const TransportInfo&, const TransportInfo&) = default;
};

}  // namespace kelmora
