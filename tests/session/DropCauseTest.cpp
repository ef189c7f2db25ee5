// Why a fetch ended, by the coordinator's answers. Pure logic.
#include "session/DropCause.hpp"

#include <gtest/gtest.h>

using namespace kelmora;

namespace {

// The address handed out for the stream. The evidence in each row names it as ours, and the row's
// own URI is compared with it.
const std::string kOurs = "http://192.168.1.5:8765/0f8fad5b-d9cb-469f-a165-70867728950e/live.mp3";
// The same address with only the scheme changed; a coordinator reporting this form still holds our
// stream.
const std::string kOursAsRadio = "x-rincon-mp3radio://192.168.1.5:8765/0f8fad5b-d9cb-469f-a165-70867728950e/live.mp3";

}  // namespace

// The URI held matters first: ours, none, the speaker's queue or something else. Transport state,
// fetch end and earlier trouble then settle what the URI leaves open.
TEST(DropCause, TheCoordinatorsAnswersAndTheWayTheFetchEndedDecide) {
    struct Case {
        const char* what;
        std::string uri;
        // State and status, in that order. With our URI, STOPPED with OK or an empty status can be
        // the user's stop, while STOPPED with an error status means a lost fetch.
        TransportInfo transport;
        // Separates cases with equal answers: an idle queue after a failed fetch means the stream
        // was lost, but after the listener closed the fetch it means another source was chosen.
        FetchEnd end;
        // With our URI, STOPPED, OK and a failed fetch, false gives pausedAtSpeaker and true gives
        // fetchLost.
        bool trouble;
        DropCause cause;
    };
    // Neighbouring rows often differ in a single input, so a changed rule shows up as one named
    // row. Keep such pairs together when adding cases.
    const Case cases[] = {
        {"playing on, fetch reset", kOurs, {"PLAYING", "OK"}, FetchEnd::failed, false, DropCause::fetchLost},
        {"transitioning, fetch cut", kOurs, {"TRANSITIONING", "OK"}, FetchEnd::cut, false, DropCause::fetchLost},
        {"the radio form is ours", kOursAsRadio, {"PLAYING", "OK"}, FetchEnd::failed, false, DropCause::fetchLost},
        {"paused, fetch closed",
         kOurs,
         {"PAUSED_PLAYBACK", "OK"},
         FetchEnd::closedByListener,
         false,
         DropCause::pausedAtSpeaker},
        {"paused, still connected",
         kOurs,
         {"PAUSED_PLAYBACK", "OK"},
         FetchEnd::stalled,
         false,
         DropCause::pausedAtSpeaker},
        {"stopped, fetch closed",
         kOurs,
         {"STOPPED", "OK"},
         FetchEnd::closedByListener,
         false,
         DropCause::pausedAtSpeaker},
        {"stopped, closed with audio unread",
         kOurs,
         {"STOPPED", "OK"},
         FetchEnd::failed,
         false,
         DropCause::pausedAtSpeaker},
        {"stopped without a status",
         kOurs,
         {"STOPPED", ""},
         FetchEnd::closedByListener,
         false,
         DropCause::pausedAtSpeaker},
        {"stopped with an error",
         kOurs,
         {"STOPPED", "ERROR_LOST_CONNECTION"},
         FetchEnd::closedByListener,
         false,
         DropCause::fetchLost},
        {"stopped after it played on", kOurs, {"STOPPED", "OK"}, FetchEnd::failed, true, DropCause::fetchLost},
        {"stopped after a cut", kOurs, {"STOPPED", "OK"}, FetchEnd::cut, false, DropCause::fetchLost},
        {"no state named", kOurs, {"", ""}, FetchEnd::failed, false, DropCause::fetchLost},
        {"nothing held", "", {"NO_MEDIA_PRESENT", "OK"}, FetchEnd::failed, false, DropCause::streamLost},
        {"nothing held, stopped", "", {"STOPPED", "OK"}, FetchEnd::closedByListener, false, DropCause::streamLost},
        {"its idle queue after a reset",
         "x-rincon-queue:RINCON_000E58FAKE0101400#0",
         {"STOPPED", "OK"},
         FetchEnd::failed,
         false,
         DropCause::streamLost},
        {"its queue, chosen",
         "x-rincon-queue:RINCON_000E58FAKE0101400#0",
         {"STOPPED", "OK"},
         FetchEnd::closedByListener,
         false,
         DropCause::otherSource},
        {"its queue, playing",
         "x-rincon-queue:RINCON_000E58FAKE0101400#0",
         {"PLAYING", "OK"},
         FetchEnd::failed,
         false,
         DropCause::otherSource},
        {"another stream",
         "x-sonos-spotify:spotify%3atrack%3a1",
         {"PLAYING", "OK"},
         FetchEnd::closedByListener,
         false,
         DropCause::otherSource},
        {"another stream, stopped",
         "x-sonos-spotify:spotify%3atrack%3a1",
         {"STOPPED", "OK"},
         FetchEnd::failed,
         true,
         DropCause::otherSource},
    };
    for (const auto& each : cases) {
        const DropEvidence evidence{kOurs, each.uri, each.transport, each.end, each.trouble};
        // EXPECT rather than ASSERT, so the remaining rows still run after a mismatch, and the
        // label tells which row failed.
        EXPECT_EQ(causeOfDrop(evidence), each.cause) << each.what;
    }
}
