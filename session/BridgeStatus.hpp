#pragma once

#include "protocol/AudioFormat.hpp"
#include "protocol/Failure.hpp"

#include <cstdint>
#include <optional>

namespace kelmora {

// What the session controller is doing or waiting for, with what its text needs: the stream's
// format and port while one runs, the attempt of a recovery, the failure that ended something.
// A value; any thread.
struct BridgeStatus {
    enum class Phase {
        ready,
        starting,
        releasingPrevious,  // a stream left on the speaker is stopped before the new one
        waitingForFetch,
        connected,
        recovering,       // the speaker's fetch dropped; it is asked again (`attempt` so far)
        pausedAtSpeaker,  // paused or stopped in the speaker's own app; the stream waits for it
        waitingForAudio,
        noFetch,
        encoderWaiting,   // audio arrives, nothing could be encoded from it yet
        soundServerGone,  // the sound server dropped the recording; silence goes on to the speaker
        reconnecting,     // the capture is made anew on the sound server (`attempt`)
        stopping,
        stopped,      // ended by the user, or on shutdown
        stopPending,  // ended here; the speaker did not confirm its stop (`failure`)
        endedByWatchdog,
        endedSoundServerGone,  // the sound server did not come back in the watchdog's time
        endedAfterPause,       // paused at the speaker for longer than the stream waits
        otherSource,           // the speaker plays something else now; it was told nothing
        encoderFailed,         // `failure`
        startFailed,           // `failure`
        portInUse,             // `failure`
        coordinatorFound,
        probeFailed,  // `failure`
    };

    Phase phase = Phase::ready;
    std::optional<AudioFormat> format{};
    std::uint16_t port = 0;
    int attempt = 0;
    std::optional<Failure> failure{};

    // The stream ended without being asked to: the watchdog, the sound server gone, a pause at
    // the speaker, another source, a failed encoder.
    bool endedByItself() const {
        return phase == Phase::endedByWatchdog || phase == Phase::endedSoundServerGone ||
               phase == Phase::endedAfterPause || phase == Phase::otherSource || phase == Phase::encoderFailed;
    }

    friend bool operator==(const BridgeStatus&, const BridgeStatus&) = default;
};

}  // namespace kelmora
