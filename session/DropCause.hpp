#pragma once

#include "protocol/TransportInfo.hpp"

#include <string>

namespace kelmora {

// How the speaker's fetch of the stream ended, as the stream server saw it.
enum class FetchEnd {
    stalled,           // still connected, but nothing reached it for a while
    closedByListener,  // it ended its side first: the speaker closed the fetch itself
    failed,            // the connection failed under it without that (a reset, a peer gone)
    cut,               // dropped for taking nothing of what was sent
};

// Why the speaker's fetch ended, by what its coordinator says when asked (GetTransportInfo and
// GetMediaInfo) before it is sent anything.
enum class DropCause {
    fetchLost,        // it still plays, or tries to play, our stream: ask it to play again
    pausedAtSpeaker,  // the user paused or stopped it at the speaker: send nothing
    streamLost,       // it holds no stream any more (a reboot, a power blip): give it ours anew
    otherSource,      // someone chose another source: leave it
};

// What is known of one drop when the coordinator has answered.
struct DropEvidence {
    std::string ourUri;
    std::string currentUri;  // GetMediaInfo's CurrentURI
    TransportInfo transport;
    FetchEnd end = FetchEnd::stalled;
    // An earlier look since the fetch ended found the speaker still playing or could not reach
    // it: whatever stopped it later, it was not the user.
    bool troubleSinceDrop = false;
};

// The rules, in order:
// - another URI: another source, except nothing at all (an empty URI, NO_MEDIA_PRESENT) or the
//   speaker's own idle queue, STOPPED, after a fetch it did not close itself: it lost our stream;
// - our URI, PAUSED_PLAYBACK: paused at the speaker;
// - our URI, STOPPED: a lost fetch when the transport status is an error, when there was trouble
//   since the drop, or when the fetch was cut for taking nothing; else stopped at the speaker (a
//   speaker closing a stream with audio unread resets the connection, so a reset alone tells
//   nothing);
// - our URI in any other state (PLAYING, TRANSITIONING, …): a lost fetch.
// Pure; any thread.
DropCause causeOfDrop(const DropEvidence& evidence);

}  // namespace kelmora
