/*
 * Sorts a dropped fetch into a cause by comparing the URIs first, then the transport state, and
 * for a stopped transport also its status and what happened since the drop.
 */
#include "session/DropCause.hpp"

#include "protocol/StreamUri.hpp"

#include <string_view>

namespace kelmora {

namespace {

constexpr std::string_view idleQueue = "x-rincon-queue:";

}  // namespace

DropCause causeOfDrop(const DropEvidence& evidence) {
    const auto& state = evidence.transport.state;
    if (StreamUri::normalized(evidence.currentUri) != StreamUri::normalized(evidence.ourUri)) {
        if (evidence.currentUri.empty() || state == "NO_MEDIA_PRESENT") return DropCause::streamLost;
        const bool onItsQueue = evidence.currentUri.starts_with(idleQueue);
        // On a stopped queue, a fetch that ended as failed gives streamLost, while
        // closedByListener falls through to otherSource.
        if (onItsQueue && state == "STOPPED" && evidence.end != FetchEnd::closedByListener) {
            return DropCause::streamLost;
        }
        return DropCause::otherSource;
    }
    if (state == "NO_MEDIA_PRESENT") return DropCause::streamLost;
    if (state == "PAUSED_PLAYBACK") return DropCause::pausedAtSpeaker;
    if (state != "STOPPED") return DropCause::fetchLost;
    const auto& status = evidence.transport.status;
    // An empty status counts as no error.
    const bool failedToPlay = !status.empty() && status != "OK";
    if (failedToPlay || evidence.troubleSinceDrop || evidence.end == FetchEnd::cut) return DropCause::fetchLost;
    return DropCause::pausedAtSpeaker;
}

}  // namespace kelmora
