/*
 * Drives a SonosClient against a FakeSpeaker and checks both ends of an exchange: the value or
 * failure the caller gets, and the requests the speaker recorded. A test first scripts the speaker
 * with a topology, a state or prepared reactions, then runs a client coroutine to its end on the
 * TestLoop, and last reads the record. The record grows until clearRequests, so counts and action
 * lists cover everything sent since then. A reaction set with reactOnce serves one request, while
 * one set with react stays until it is cleared. Expected errors are compared as whole Failure
 * values, so kind, host, action, code and cause all take part.
 */
#include "protocol/DidlLite.hpp"
#include "protocol/SoapEnvelope.hpp"
#include "protocol/SonosClient.hpp"
#include "protocol/SonosError.hpp"
#include "runtime/Job.hpp"
#include "tests/support/FailureValues.hpp"
#include "tests/support/FakeSpeaker.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace kelmora;
using namespace std::chrono_literals;
using Reaction = FakeSpeaker::Reaction;
using kelmora::testing::speakerFailure;

namespace {

// Nothing ever listens on these (see FakeSpeaker).
const std::string unreachable = "127.0.0.3";
const std::string streamPath = "/0f8fad5b-d9cb-469f-a165-70867728950e/live.flac";

// Each test gets a fresh fixture, so the record of requests starts empty. Members are destroyed in
// reverse order of declaration: the client goes first, while the speaker and the loop that ran its
// tasks still exist.
class SonosClientTest : public ::testing::Test {
protected:
    // An exception that leaves the task comes out of loop.run, which failure() relies on. In a
    // test that calls run directly, it fails the test.
    template <class T>
    T run(Task<T> task) {
        return loop.run(std::move(task));
    }

    // The failure the task ended with as a SonosError; none when it did not fail that way.
    template <class T>
    std::optional<Failure> failure(Task<T> task) {
        // Success and any other standard exception both give nullopt, so a comparison with an
        // expected Failure fails there instead of the exception ending the test. A test that needs
        // the exception's own type has to use run instead.
        try {
            loop.run(std::move(task));
        } catch (const SonosError& e) {
            return e.failure();
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    // A request that got no answer: the speaker's address and the request are named.
    static bool unanswered(const std::optional<Failure>& failure, const std::string& action, const std::string& host) {
        // Presence is tested first because the later terms dereference the optional. The cause
        // only has to exist here; tests assert this result before they read the cause's kind or
        // reason.
        return failure && failure->kind == ErrorKind::soapUnanswered && failure->action == action &&
               failure->host == host && failure->cause;
    }

    // Names are in the order of arrival, so comparing the whole list checks the sequence and also
    // that nothing else was sent. A fetch of the device description appears in it as
    // FakeSpeaker::kDeviceDescription.
    std::vector<std::string> actions() const {
        std::vector<std::string> names;
        for (const auto& request : speaker.requests())
            names.push_back(request.action);
        return names;
    }

    // The Location is the fake's own, so an address the client reads from the topology leads back
    // to that fake. The extra text goes into the tag as it is: attributes must already be quoted
    // and escaped, such as ZoneName="K&#252;che &amp; Flur".
    std::string member(const FakeSpeaker& fake, const std::string& uuid, const std::string& extra = "") const {
        return "<ZoneGroupMember UUID=\"" + uuid + "\" Location=\"" + fake.location() + "\" " + extra + "/>";
    }

    TestLoop loop;
    FakeSpeaker speaker;
    SonosClient client;
};

// Builds a whole topology document with a single group. The coordinator is named by UUID only; its
// address has to come from the member with the same UUID.
std::string group(const std::string& coordinator, const std::string& members) {
    return "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"" + coordinator + "\">" + members +
           "</ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>";
}

}  // namespace

TEST_F(SonosClientTest, ActionPostsTheEnvelopeToTheServiceControlPath) {
    run(client.play(speaker.address()));
    const auto sent = speaker.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/MediaRenderer/AVTransport/Control");
    EXPECT_EQ(sent[0].soapAction, "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"");
    // The expected body is built by SoapEnvelope too, so this checks the service, the action and
    // the arguments with their order, not the literal text of the envelope.
    EXPECT_EQ(sent[0].body, SoapEnvelope::body("AVTransport", "Play", {{"InstanceID", "0"}, {"Speed", "1"}}));
    bool contentType = false;
    // The flag starts as false, so a missing header fails just as a wrong value does.
    for (const auto& [name, value] : sent[0].headers) {
        if (name == "Content-Type") contentType = value == "text/xml; charset=utf-8";
    }
    EXPECT_TRUE(contentType);
    EXPECT_EQ(speaker.state().transportState, "PLAYING");

    // The topology service has a control path without the /MediaRenderer prefix. The speaker needs
    // a usable topology first, as resolve would otherwise throw out of run.
    speaker.setTopology(group("RINCON_A", member(speaker, "RINCON_A")));
    run(client.resolve(speaker.address()));
    EXPECT_EQ(speaker.requests("GetZoneGroupState").at(0).path, "/ZoneGroupTopology/Control");
}

TEST_F(SonosClientTest, RepliesThatFail) {
    // A fault without a description is expected with an empty detail, which is what the default
    // argument stands for.
    const auto at = [&](ErrorKind kind, const std::string& code, const std::string& detail = {}) {
        return speakerFailure(kind, "Play", speaker.address(), code, detail);
    };
    // A readable fault keeps its own code whatever the HTTP status: 701 arrives with status 200,
    // 402 with 500. For the other replies the code is the HTTP status itself. A well-formed Play
    // response still fails when it comes with 404, so a good body does not make up for a bad
    // status.
    const std::pair<Reaction, Failure> cases[] = {
        {Reaction::fault(701, "Transition not available", 200),
         at(ErrorKind::soapFault, "701", "Transition not available")},
        {Reaction::fault(402, std::nullopt, 500), at(ErrorKind::soapFault, "402")},
        {Reaction::raw(200, ""), at(ErrorKind::soapInvalidReply, "200")},
        {Reaction::raw(200, "<s:Envelope><unclosed>"), at(ErrorKind::soapInvalidReply, "200")},
        {Reaction::raw(500, "Internal error"), at(ErrorKind::soapInvalidReply, "500")},
        {Reaction::raw(404, FakeSpeaker::soapResponse("AVTransport", "Play", {})),
         at(ErrorKind::soapInvalidReply, "404")},
        {Reaction::raw(301, "", {{"Location", speaker.location()}}), at(ErrorKind::soapInvalidReply, "301")},
        {Reaction::raw(200, std::string(3'000'000, 'x')), at(ErrorKind::soapInvalidReply, "200")},
    };
    for (const auto& [reaction, expected] : cases) {
        // Clearing here makes the count below belong to this case alone. One request per case also
        // shows that a failed Play is not sent again.
        speaker.clearRequests();
        speaker.reactOnce("Play", reaction);
        EXPECT_EQ(failure(client.play(speaker.address())), expected);
        EXPECT_EQ(speaker.requests().size(), 1u) << expected.summary();  // a redirect is never followed
    }
}

TEST_F(SonosClientTest, NoResponseNamesThePortAndTheCause) {
    // The refused connection must surface as the cause inside the SOAP failure, with the host that
    // was asked. The assertion has to stop the test on a mismatch, since the lines after it
    // dereference both the failure and its cause.
    const auto refused = failure(client.play(unreachable));
    ASSERT_TRUE(unanswered(refused, "Play", unreachable));
    EXPECT_EQ(refused->cause->kind, ErrorKind::system);
    EXPECT_EQ(refused->cause->reason, SystemReason::connectionRefused);
}

TEST_F(SonosClientTest, ASilentSpeakerFailsWithinTheClientLimits) {
    // These reactions stay in force, so the only way for either call to end is a time limit.
    speaker.react("Play", Reaction::silence());
    speaker.react("GetTransportInfo", Reaction::silence());

    // Play is called without a limit of its own, so only an upper bound is checked: the client has
    // to give up by itself in less than 7.5 s.
    auto start = std::chrono::steady_clock::now();
    const auto silent = failure(client.play(speaker.address()));
    const auto untimed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(unanswered(silent, "Play", speaker.address()));
    EXPECT_LT(untimed, 7500ms);

    start = std::chrono::steady_clock::now();
    // Here the caller passes 3 s. The lower bound of 2.5 s shows that the limit is not cut short,
    // the upper bound of 4.5 s that it is not replaced by a longer one. Both are measured in real
    // time, so this test takes seconds to run.
    const auto timed = failure(client.transportState(speaker.address(), 3s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(unanswered(timed, "GetTransportInfo", speaker.address()));
    EXPECT_GE(elapsed, 2500ms);
    EXPECT_LT(elapsed, 4500ms);
}

// Sends Play and keeps the failure.
static Task<void> playKeepingTheFailure(SonosClient& client, std::string address, std::optional<Failure>& failure) {
    // The address is a by-value parameter and so lives in the coroutine frame while the request is
    // open. The failure is written through a reference, so the caller's variable must outlive the
    // job. The client is touched here only to start the call, which matters to the test that
    // destroys it in between.
    try {
        co_await client.play(address);
    } catch (const SonosError& e) {
        failure = e.failure();
    }
}

TEST_F(SonosClientTest, CancellingTheCallerEndsTheRequestWithTheTransportMessage) {
    speaker.react("Play", Reaction::silence());
    std::optional<Failure> ended;
    Job job = spawn(loop, playKeepingTheFailure(client, speaker.address(), ended));
    // The request must have reached the speaker before the cancel; otherwise the test could end a
    // job that has not sent anything yet.
    ASSERT_TRUE(speaker.waitForRequests(1));
    const auto start = std::chrono::steady_clock::now();
    job.cancel();
    // The loop has to keep running for the job to finish after cancel(). The 5 s only limit the
    // wait; the real requirement is the 1 s below, so that a time limit running out cannot pass
    // for a prompt cancellation.
    ASSERT_TRUE(loop.runUntil([&] { return job.isDone(); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    ASSERT_TRUE(unanswered(ended, "Play", speaker.address()));
    // A cancelled caller is told apart from a destroyed client: here the cause has the kind
    // cancelled, while the next test finds cancelled as the reason of the cause.
    EXPECT_EQ(ended->cause->kind, ErrorKind::cancelled);
}

TEST_F(SonosClientTest, EndingTheClientFailsItsOpenRequests) {
    // This test needs a client of its own, because it destroys it while a request is open and the
    // fixture's client lives until the end of the test.
    auto owned = std::make_unique<SonosClient>();
    speaker.react("Play", Reaction::silence());
    std::optional<Failure> ended;
    Job job = spawn(loop, playKeepingTheFailure(*owned, speaker.address(), ended));
    ASSERT_TRUE(speaker.waitForRequests(1));
    // Destroying the client must not leave the coroutine suspended for good: the open request has
    // to fail, and the loop then carries that failure to the job.
    owned.reset();
    ASSERT_TRUE(loop.runUntil([&] { return job.isDone(); }, 5s));
    ASSERT_TRUE(unanswered(ended, "Play", speaker.address()));
    EXPECT_EQ(ended->cause->reason, SystemReason::cancelled);
}

TEST_F(SonosClientTest, ResolveFindsTheCoordinatorAndItsPeers) {
    FakeSpeaker other;
    // The speaker that is asked is only a member; the coordinator RINCON_C is the other fake. The
    // room must therefore take its address and name from the other one, with the character
    // reference and the entity in the name decoded.
    speaker.setTopology(group("RINCON_C", member(speaker, "RINCON_M", "ZoneName=\"Bad\"") +
                                              member(other, "RINCON_C", "ZoneName=\"K&#252;che &amp; Flur\"")));
    const auto room = run(client.resolve(speaker.address()));
    EXPECT_EQ(room.address, other.address());
    EXPECT_EQ(room.name, "Küche & Flur");
    auto peers = std::vector<std::string>{speaker.address(), other.address()};
    // Peers are expected in text order, and the two fakes' addresses may come in either order, so
    // the expected list is sorted as well.
    std::sort(peers.begin(), peers.end());
    EXPECT_EQ(room.peers, peers);
    // The coordinator's address and name are taken from the first speaker's topology, so the
    // coordinator itself is not contacted.
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(actions(), std::vector<std::string>{"GetZoneGroupState"});
}

TEST_F(SonosClientTest, ResolveFallsBackToTheDeviceNameForAHiddenPairedSpeaker) {
    FakeSpeaker visible;
    // The speaker asked is not listed as a member, so its address finds nothing. Its device name
    // does: uuid:RINCON_HIDDEN01400 matches the entry RINCON_HIDDEN01400 in the visible speaker's
    // channel map, without the uuid: prefix.
    speaker.setDeviceDescription("uuid:RINCON_HIDDEN01400", std::nullopt);
    speaker.setTopology(
        group("RINCON_VISIBLE",
              member(visible, "RINCON_VISIBLE",
                     "ZoneName=\"Wohnzimmer\" ChannelMapSet=\"RINCON_VISIBLE:LF,LF;RINCON_HIDDEN01400:RF,RF\"")));
    const auto room = run(client.resolve(speaker.address()));
    // Only the visible speaker is a peer, because the hidden one has no member entry that would
    // give it an address.
    EXPECT_EQ(room, (SonosRoom{visible.address(), "Wohnzimmer", {visible.address()}}));
    // The order shows that the description is a fallback, fetched only after the topology did not
    // know the address.
    EXPECT_EQ(actions(), (std::vector<std::string>{"GetZoneGroupState", FakeSpeaker::kDeviceDescription}));
    EXPECT_EQ(speaker.requests(FakeSpeaker::kDeviceDescription).at(0).method, "GET");
    EXPECT_EQ(speaker.requests(FakeSpeaker::kDeviceDescription).at(0).path, "/xml/device_description.xml");
}

TEST_F(SonosClientTest, ResolveFailures) {
    const auto address = speaker.address();
    const Failure notFound{.kind = ErrorKind::noReachableCoordinator, .host = address};
    // One leading space is enough to refuse the address, and the refusal comes before anything is
    // sent. The address is not trimmed.
    EXPECT_EQ(failure(client.resolve(" " + address)), Failure{.kind = ErrorKind::invalidAddress});
    EXPECT_TRUE(speaker.requests().empty());

    EXPECT_EQ(failure(client.resolve(address)), Failure{.kind = ErrorKind::noTopology});
    EXPECT_EQ(actions(), std::vector<std::string>{"GetZoneGroupState"});

    speaker.setTopology("<ZoneGroups><ZoneGroup>");
    EXPECT_EQ(failure(client.resolve(address)), Failure{.kind = ErrorKind::invalidTopology});

    // The only member sits at another address and has no channel map, so neither the speaker's
    // address nor its device name can match.
    speaker.setTopology(group("RINCON_X", "<ZoneGroupMember UUID=\"RINCON_X\" Location=\"http://127.0.0.4:1400/\"/>"));
    EXPECT_EQ(failure(client.resolve(address)), notFound);
    // Without a device name in the description there is nothing left to look up, and the failure
    // stays the same as for a name that does not match.
    speaker.setDeviceDescription(std::nullopt, std::nullopt);
    EXPECT_EQ(failure(client.resolve(address)), notFound);

    // When the fallback itself fails, that failure is what the caller sees.
    speaker.reactOnce(FakeSpeaker::kDeviceDescription, Reaction::raw(404, "nope"));
    // The two kinds differ by where reading stops: a bad status makes the description unreadable,
    // while status 200 with unclosed XML is an invalid reply.
    EXPECT_EQ(failure(client.resolve(address)), Failure{.kind = ErrorKind::deviceDescriptionUnreadable});
    speaker.reactOnce(FakeSpeaker::kDeviceDescription, Reaction::raw(200, "<root><device>"));
    EXPECT_EQ(failure(client.resolve(address)), Failure{.kind = ErrorKind::invalidXmlReply});

    // The very first request can fail too; its fault reaches the caller with its code and
    // description instead of being turned into a topology failure.
    speaker.reactOnce("GetZoneGroupState", Reaction::fault(401, "Invalid Action", 500));
    EXPECT_EQ(failure(client.resolve(address)),
              speakerFailure(ErrorKind::soapFault, "GetZoneGroupState", address, "401", "Invalid Action"));
}

TEST_F(SonosClientTest, ResolvePassesOnTheTransportFailureOfTheFallbackUnchanged) {
    speaker.setTopology(group("RINCON_X", "<ZoneGroupMember UUID=\"RINCON_X\" Location=\"http://127.0.0.4:1400/\"/>"));
    // The description is fetched by a plain GET, not a SOAP action, so its transport error is not
    // wrapped as soapUnanswered. The topology above does not contain the speaker, which is what
    // makes resolve reach the fallback at all.
    speaker.react(FakeSpeaker::kDeviceDescription, Reaction::silence());
    EXPECT_THROW(run(client.resolve(speaker.address())), HttpFailure);
}

TEST_F(SonosClientTest, RoomNamePrefersTheDescriptionThenTheTopology) {
    speaker.setTopology(group("RINCON_A", member(speaker, "RINCON_A", "ZoneName=\"Küche\"")));
    // The topology says Küche, so this name can only have come from the fake's default device
    // description.
    EXPECT_EQ(run(client.roomName(speaker.address())), "Wohnzimmer");
    // An empty name in the description counts as none, and so does a description that fails with
    // status 500 further down: both fall back to the topology.
    speaker.setDeviceDescription("uuid:RINCON_A", "");
    EXPECT_EQ(run(client.roomName(speaker.address())), "Küche");
    speaker.reactOnce(FakeSpeaker::kDeviceDescription, Reaction::raw(500, ""));
    EXPECT_EQ(run(client.roomName(speaker.address())), "Küche");

    // The description still has the empty name set above, and now the member has no ZoneName
    // either. With both sources exhausted, the failure names the host.
    speaker.setTopology(group("RINCON_A", member(speaker, "RINCON_A")));
    EXPECT_EQ(failure(client.roomName(speaker.address())),
              (Failure{.kind = ErrorKind::noRoomName, .host = speaker.address()}));
    EXPECT_EQ(failure(client.roomName("speaker")), Failure{.kind = ErrorKind::invalidAddress});
}

TEST_F(SonosClientTest, SetStreamSendsUriAndMetadata) {
    const auto url = "http://127.0.0.1:8765" + streamPath;
    // The call returns the address actually given to the speaker. For FLAC that is the address
    // passed in; for MP3 below, http is replaced by x-rincon-mp3radio and the rest is kept.
    EXPECT_EQ(run(client.setStream(speaker.address(), url, AudioFormat::flac)), url);
    EXPECT_EQ(speaker.state().currentURI, url);
    EXPECT_EQ(speaker.state().currentURIMetaData, DidlLite::metadata(url, AudioFormat::flac));
    // The speaker's state holds the metadata after decoding. The raw body has to carry it escaped,
    // since it is XML inside the text of an XML element.
    const auto body = speaker.requests("SetAVTransportURI").at(0).body;
    EXPECT_NE(body.find("<CurrentURIMetaData>&lt;DIDL-Lite xmlns="), std::string::npos) << body;

    const auto mp3 = "http://127.0.0.1:8765/0f8fad5b-d9cb-469f-a165-70867728950e/live.mp3";
    const auto radio = run(client.setStream(speaker.address(), mp3, AudioFormat::mp3));
    EXPECT_EQ(radio, "x-rincon-mp3radio://127.0.0.1:8765/0f8fad5b-d9cb-469f-a165-70867728950e/live.mp3");
    EXPECT_EQ(speaker.state().currentURI, radio);
    // Only the length in bytes is compared, so an added or dropped character shows, but a change
    // of equal length does not.
    EXPECT_EQ(speaker.state().currentURIMetaData.size(), 426u);
}

TEST_F(SonosClientTest, TransportStateAndCurrentUri) {
    speaker.setTransportState("PAUSED_PLAYBACK");
    EXPECT_EQ(run(client.transportState(speaker.address(), std::nullopt)), "PAUSED_PLAYBACK");
    // A reply without any fields gives an empty state, not a failure. Callers must therefore not
    // take an empty text for a known state.
    speaker.reactOnce("GetTransportInfo",
                      Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "GetTransportInfo", {})));
    EXPECT_EQ(run(client.transportState(speaker.address(), std::nullopt)), "");
    speaker.update([](FakeSpeaker::State& state) {
        state.transportState = "STOPPED";
        state.transportStatus = "ERROR_LOST_CONNECTION";
    });
    EXPECT_EQ(run(client.transportInfo(speaker.address(), 3s)), (TransportInfo{"STOPPED", "ERROR_LOST_CONNECTION"}));
    speaker.reactOnce("GetTransportInfo",
                      Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "GetTransportInfo", {})));
    EXPECT_EQ(run(client.transportInfo(speaker.address(), std::nullopt)), (TransportInfo{"", ""}));

    // An empty URI and a missing one differ: the empty one is a valid answer for a speaker with
    // nothing loaded, while a reply without the field fails with noCurrentSource.
    EXPECT_EQ(run(client.currentURI(speaker.address())), "");
    EXPECT_FALSE(run(client.isCurrentStream(speaker.address(), "http://127.0.0.1:8765" + streamPath)));
    speaker.reactOnce("GetMediaInfo", Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "GetMediaInfo", {})));
    EXPECT_EQ(failure(client.currentURI(speaker.address())), Failure{.kind = ErrorKind::noCurrentSource});

    // The speaker reports the radio form, but the question is asked with the http form; the two
    // must count as the same stream.
    speaker.setCurrentURI("x-rincon-mp3radio://127.0.0.1:8765/0f8fad5b-d9cb-469f-a165-70867728950e/live.mp3");
    EXPECT_TRUE(run(client.isCurrentStream(speaker.address(),
                                           "http://127.0.0.1:8765/0f8fad5b-d9cb-469f-a165-70867728950e/live.mp3")));
}

TEST_F(SonosClientTest, PreviousBridgeStreamKeepsTheReportedForm) {
    const auto radio = "x-rincon-mp3radio://127.0.0.1:8765/0f8fad5b-d9cb-469f-a165-70867728950e/live.mp3";
    speaker.setCurrentURI(radio);
    // The URI comes back exactly as the speaker reported it, with the radio scheme. Host and port
    // have to match the bridge: port 8766 finds nothing, and neither does a foreign scheme, and
    // both give nullopt rather than a failure.
    EXPECT_EQ(run(client.previousBridgeStream(speaker.address(), "127.0.0.1", 8765)),
              std::optional<std::string>(radio));
    EXPECT_EQ(run(client.previousBridgeStream(speaker.address(), "127.0.0.1", 8766)), std::nullopt);
    speaker.setCurrentURI("x-sonos-spotify:spotify%3atrack%3a1");
    EXPECT_EQ(run(client.previousBridgeStream(speaker.address(), "127.0.0.1", 8765)), std::nullopt);
}

TEST_F(SonosClientTest, StopIfCurrentLeavesOtherSourcesAlone) {
    speaker.setCurrentURI("x-sonos-spotify:track");
    speaker.setTransportState("PLAYING");
    run(client.stopIfCurrent(speaker.address(), "http://127.0.0.1:8765" + streamPath));
    // The check comes before any change: with a foreign source loaded, neither Stop nor the
    // clearing is sent, and playback goes on.
    EXPECT_EQ(actions(), std::vector<std::string>{"GetMediaInfo"});
    EXPECT_EQ(speaker.state().transportState, "PLAYING");
}

// The full sequence: check the URI, send Stop, check again, clear the URI, then poll state and URI
// together. The request counts in the tests below follow from these steps.
TEST_F(SonosClientTest, StopIfCurrentStopsAndClears) {
    const auto uri = "http://127.0.0.1:8765" + streamPath;
    speaker.setCurrentURI(uri);
    speaker.setTransportState("PLAYING");
    run(client.stopIfCurrent(speaker.address(), uri));
    // Stop alone leaves the URI loaded, so the clearing follows; the first poll sees it gone.
    EXPECT_EQ(actions(), (std::vector<std::string>{"GetMediaInfo", "Stop", "GetMediaInfo", "SetAVTransportURI",
                                                   "GetTransportInfo", "GetMediaInfo"}));
    EXPECT_EQ(speaker.state().currentURI, "");
    for (const auto& request : speaker.requests())
        EXPECT_EQ(request.path, "/MediaRenderer/AVTransport/Control");
}

TEST_F(SonosClientTest, StopIfCurrentDropsAStopFaultOnceTheUriChanged) {
    const auto uri = "http://127.0.0.1:8765" + streamPath;
    speaker.setCurrentURI(uri);
    // The fault changes the URI as it is delivered, so the first GetMediaInfo still sees the
    // stream and the second sees the other source. Nothing is left to clear then, and the fault
    // from Stop must not reach the caller.
    speaker.reactOnce("Stop", Reaction::fault(701, "Transition not available").changing([](FakeSpeaker::State& s) {
        s.currentURI = "x-sonos-spotify:track";
    }));
    run(client.stopIfCurrent(speaker.address(), uri));
    EXPECT_EQ(actions(), (std::vector<std::string>{"GetMediaInfo", "Stop", "GetMediaInfo"}));
}

TEST_F(SonosClientTest, StopIfCurrentGivesUpAfterFourPollsWithTheRememberedFailure) {
    const auto uri = "http://127.0.0.1:8765" + streamPath;
    // A prepared reply takes the place of the fake's own handling: the client sees the action
    // accepted, but the URI stays loaded.
    const auto keepLoaded = Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "SetAVTransportURI", {}));
    struct Case {
        Reaction stop, clear;
        std::optional<Failure> cause;
    };
    const auto fault = [&](const std::string& action, const std::string& code, const std::string& description) {
        return speakerFailure(ErrorKind::soapFault, action, speaker.address(), code, description);
    };
    // The detail is the transport state the speaker reports, here still PLAYING because Stop had
    // no effect in any of the cases.
    const Failure stillOpen{.kind = ErrorKind::oldStreamStillOpen, .detail = "PLAYING"};
    // When both actions fail, the later failure, from the clearing, is the cause. If only Stop
    // failed, its fault is kept. If both were accepted without effect, there is no cause at all.
    const Case cases[] = {
        {Reaction::fault(701, "Transition not available"), Reaction::fault(714, "Illegal MIME-type"),
         fault("SetAVTransportURI", "714", "Illegal MIME-type")},
        {Reaction::fault(701, "Transition not available"), keepLoaded,
         fault("Stop", "701", "Transition not available")},
        {Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "Stop", {})), keepLoaded, std::nullopt},
    };
    for (const auto& c : cases) {
        speaker.clearRequests();
        // URI and state are set again for each case, so that every run starts with the stream
        // loaded and playing.
        speaker.setCurrentURI(uri);
        speaker.setTransportState("PLAYING");
        speaker.reactOnce("Stop", c.stop);
        speaker.reactOnce("SetAVTransportURI", c.clear);
        const auto start = loop.now();
        EXPECT_EQ(failure(client.stopIfCurrent(speaker.address(), uri)),
                  c.cause ? stillOpen.withCause(*c.cause) : stillOpen);
        EXPECT_GE(loop.now() - start, 900ms);  // three waits of 300 ms
        // Each of the four polls asks for state and URI. With the two URI checks around Stop that
        // makes 2 + 4 = 6 GetMediaInfo requests, and Stop itself is not repeated.
        EXPECT_EQ(speaker.requests("GetTransportInfo").size(), 4u);
        EXPECT_EQ(speaker.requests("GetMediaInfo").size(), 6u);
        EXPECT_EQ(speaker.requests("Stop").size(), 1u);
        for (const auto& request : speaker.requests()) {
            if (request.action == "GetTransportInfo") {
                EXPECT_NE(request.body.find("<InstanceID>0</InstanceID>"), std::string::npos);
            }
        }
    }
}

TEST_F(SonosClientTest, StopIfCurrentDoesNotTakeAnUnknownStateForStopped) {
    const auto uri = "http://127.0.0.1:8765" + streamPath;
    speaker.setCurrentURI(uri);
    // Stop and the clearing are accepted without effect, so the URI never goes away and the
    // outcome depends on the state alone.
    speaker.react("Stop", Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "Stop", {})));
    speaker.react("SetAVTransportURI",
                  Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "SetAVTransportURI", {})));
    speaker.react("GetTransportInfo",
                  Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "GetTransportInfo", {})));
    // The empty state must not count as stopped; it ends up as the empty detail of the failure.
    EXPECT_EQ(failure(client.stopIfCurrent(speaker.address(), uri)),
              (Failure{.kind = ErrorKind::oldStreamStillOpen, .detail = ""}));

    // This drops the stateless GetTransportInfo reply, but also the two others, which are
    // therefore set again. The URI is still loaded this time, so it is the state STOPPED alone
    // that lets the call succeed.
    speaker.clearReactions();
    speaker.setTransportState("STOPPED");
    speaker.react("Stop", Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "Stop", {})));
    speaker.react("SetAVTransportURI",
                  Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "SetAVTransportURI", {})));
    run(client.stopIfCurrent(speaker.address(), uri));
}

TEST_F(SonosClientTest, StopIfCurrentEndsAtOnceWhenACheckFails) {
    const auto uri = "http://127.0.0.1:8765" + streamPath;
    speaker.setCurrentURI(uri);
    speaker.setTransportState("PLAYING");
    // The state is first asked for in the polls, after the clearing, so this fault hits the first
    // poll. It is passed on as it is instead of being wrapped in oldStreamStillOpen, and no
    // further poll follows.
    speaker.react("GetTransportInfo", Reaction::fault(501, "Action Failed"));
    speaker.react("SetAVTransportURI",
                  Reaction::raw(200, FakeSpeaker::soapResponse("AVTransport", "SetAVTransportURI", {})));
    EXPECT_EQ(failure(client.stopIfCurrent(speaker.address(), uri)),
              speakerFailure(ErrorKind::soapFault, "GetTransportInfo", speaker.address(), "501", "Action Failed"));
    EXPECT_EQ(speaker.requests("GetTransportInfo").size(), 1u);
}

TEST_F(SonosClientTest, GroupVolumeReadsOnlyValidNumbers) {
    // Whole numbers from 0 to 100 are accepted, with an optional plus sign: +42 reads as 42.
    // Values outside the range, an empty text, and text or spaces that are not part of a number
    // fail instead of being clamped or cut off.
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"0", 0}, {"100", 100}, {"+42", 42}, {"101", {}}, {"-1", {}}, {"", {}}, {"abc", {}}, {"4 2", {}},
    };
    for (const auto& [text, expected] : cases) {
        speaker.setGroupVolume(text);
        if (expected) {
            EXPECT_EQ(run(client.groupVolume(speaker.address())), *expected) << text;
        } else {
            EXPECT_EQ(failure(client.groupVolume(speaker.address())), Failure{.kind = ErrorKind::invalidGroupVolume})
                << text;
        }
    }
    EXPECT_EQ(speaker.requests().at(0).path, "/MediaRenderer/GroupRenderingControl/Control");
    speaker.reactOnce("GetGroupVolume",
                      Reaction::raw(200, FakeSpeaker::soapResponse("GroupRenderingControl", "GetGroupVolume", {})));
    EXPECT_EQ(failure(client.groupVolume(speaker.address())), Failure{.kind = ErrorKind::invalidGroupVolume});
    // The record is emptied so that the last check can show that a host name is refused without
    // any request.
    speaker.clearRequests();
    EXPECT_EQ(failure(client.groupVolume("speaker.local")), Failure{.kind = ErrorKind::invalidCoordinator});
    EXPECT_TRUE(speaker.requests().empty());
}

TEST_F(SonosClientTest, SetGroupVolumeChecksFirstAndSnapshotsBeforeSetting) {
    // These are the nearest values outside 0 to 100. They are refused, not clamped, and like the
    // malformed address below they must not cause any traffic.
    for (int bad : {101, -1}) {
        EXPECT_EQ(failure(client.setGroupVolume(bad, speaker.address())),
                  Failure{.kind = ErrorKind::invalidVolumeRequest});
    }
    // The leading zero in 01 makes the address invalid. It is reported with the same kind as a bad
    // volume.
    EXPECT_EQ(failure(client.setGroupVolume(35, "01.2.3.4")), Failure{.kind = ErrorKind::invalidVolumeRequest});
    EXPECT_TRUE(speaker.requests().empty());

    run(client.setGroupVolume(35, speaker.address()));
    // The snapshot has to come first, so the order in this list matters and not just its content.
    EXPECT_EQ(actions(), (std::vector<std::string>{"SnapshotGroupVolume", "SetGroupVolume"}));
    EXPECT_EQ(
        speaker.requests("SetGroupVolume").at(0).body,
        SoapEnvelope::body("GroupRenderingControl", "SetGroupVolume", {{"InstanceID", "0"}, {"DesiredVolume", "35"}}));
    EXPECT_EQ(speaker.state().groupVolume, "35");
    EXPECT_EQ(speaker.state().volumeSnapshots, 1);

    speaker.clearRequests();
    // When the snapshot fails, the volume is not set. The 0 used here is the lower end of the
    // valid range, so the call passes the check and does reach the speaker.
    speaker.reactOnce("SnapshotGroupVolume", Reaction::fault(800, "Snapshot failed"));
    EXPECT_EQ(failure(client.setGroupVolume(0, speaker.address())),
              speakerFailure(ErrorKind::soapFault, "SnapshotGroupVolume", speaker.address(), "800", "Snapshot failed"));
    EXPECT_EQ(actions(), std::vector<std::string>{"SnapshotGroupVolume"});
}
