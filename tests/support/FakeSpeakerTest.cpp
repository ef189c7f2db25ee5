/*
 * Drives a FakeSpeaker over real loopback HTTP and checks both what the client receives and what
 * the fake stores and records. Each test builds a request with soap() or by hand, sends it through
 * exchange(), which blocks until the reply is in, then looks at the response, state() or
 * requests(). The fixture gives each test a fresh loop, client and speaker, so state, queued
 * reactions and recorded requests start anew.
 */
#include "tests/support/FakeSpeaker.hpp"

#include "platform/HttpClient.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

const std::string kAVTransport = "urn:schemas-upnp-org:service:AVTransport:1";

// The action appears in both the SOAPACTION header and the body element. `arguments` is pasted in
// as it stands, so callers must pass XML that is already escaped. SOAPACTION must stay the second
// header, because the topology test overwrites headers[1].
HttpRequest soap(const FakeSpeaker& speaker, const std::string& action, const std::string& arguments) {
    HttpRequest request;
    request.method = "POST";
    request.url = "http://" + speaker.address() + ":1400/MediaRenderer/AVTransport/Control";
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"},
                       {"SOAPACTION", "\"" + kAVTransport + "#" + action + "\""}};
    request.body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
        action + " xmlns:u=\"" + kAVTransport + "\"><InstanceID>0</InstanceID>" + arguments + "</u:" + action +
        "></s:Body></s:Envelope>";
    return request;
}

class FakeSpeakerTest : public ::testing::Test {
protected:
    HttpResponse exchange(HttpRequest request) {
        // The lambda captures nothing and takes the request by value, so the coroutine frame owns
        // the request and does not depend on the lambda object while suspended. The client is only
        // referenced; it is a fixture member and outlives the call.
        return loop.run([](HttpClient& client, HttpRequest request) -> Task<HttpResponse> {
            co_return co_await client.send(std::move(request));
        }(client, std::move(request)));
    }

    TestLoop loop{TestLoop::ClockKind::Real};  // outlives the client
    HttpClient client;
    FakeSpeaker speaker;
};

TEST_F(FakeSpeakerTest, KeepsTheUriItWasGivenAndReportsIt) {
    const auto set = exchange(soap(speaker, "SetAVTransportURI",
                                   "<CurrentURI>http://127.0.0.1:8765/a?x=1&amp;y=2</CurrentURI>"
                                   "<CurrentURIMetaData>&lt;DIDL-Lite/&gt;</CurrentURIMetaData>"));
    EXPECT_EQ(set.status, 200);
    // The argument was sent as "x=1&amp;y=2"; the fake must store it unescaped once, and escape it
    // again in the GetMediaInfo reply below.
    EXPECT_EQ(speaker.state().currentURI, "http://127.0.0.1:8765/a?x=1&y=2");
    EXPECT_EQ(speaker.state().currentURIMetaData, "<DIDL-Lite/>");

    const auto media = exchange(soap(speaker, "GetMediaInfo", ""));
    EXPECT_NE(media.body.find("<u:GetMediaInfoResponse xmlns:u=\"" + kAVTransport + "\">"), std::string::npos);
    EXPECT_NE(media.body.find("<CurrentURI>http://127.0.0.1:8765/a?x=1&amp;y=2</CurrentURI>"), std::string::npos);

    const auto requests = speaker.requests();
    // ASSERT rather than EXPECT, since the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/MediaRenderer/AVTransport/Control");
    EXPECT_EQ(requests[0].soapAction, "\"" + kAVTransport + "#SetAVTransportURI\"");
    EXPECT_EQ(requests[0].action, "SetAVTransportURI");
    EXPECT_EQ(requests[1].action, "GetMediaInfo");
    EXPECT_LE(requests[0].arrival, requests[1].arrival);

    // A request naming another service than its control URL's is refused like a speaker does.
    auto wrong = soap(speaker, "Play", "");
    // Only the URL changes; SOAPACTION still names AVTransport, which is the mismatch being
    // tested.
    wrong.url = "http://" + speaker.address() + ":1400/MediaRenderer/GroupRenderingControl/Control";
    const auto refused = exchange(wrong);
    EXPECT_EQ(refused.status, 500);
    EXPECT_NE(refused.body.find("<errorCode>401</errorCode>"), std::string::npos);
}

TEST_F(FakeSpeakerTest, ReactionsReplaceTheNormalAnswerInOrder) {
    // The standing reaction is registered first yet answers last: the three Stops get 301, then
    // the delayed 200, then fault 701.
    speaker.react("Stop", FakeSpeaker::Reaction::fault(701, "Transition not available"));
    speaker.reactOnce("Stop", FakeSpeaker::Reaction::raw(301, "", {{"Location", "http://127.0.0.1/"}}));
    speaker.reactOnce("Stop", FakeSpeaker::Reaction::normal().after(300ms).changing(
                                  [](FakeSpeaker::State& state) { state.currentURI = "x-other"; }));

    // The default is "STOPPED", so without this a Stop wrongly applied by the raw reaction would
    // go unnoticed.
    speaker.setTransportState("PLAYING");
    const auto moved = exchange(soap(speaker, "Stop", ""));
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(speaker.state().transportState, "PLAYING");
    // Taken before sending, so the measured span covers the whole delay; only a lower bound is
    // checked.
    const auto before = std::chrono::steady_clock::now();
    const auto delayed = exchange(soap(speaker, "Stop", ""));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
    EXPECT_EQ(delayed.status, 200);
    EXPECT_EQ(speaker.state().currentURI, "x-other");
    EXPECT_EQ(speaker.state().transportState, "STOPPED");
    const auto fault = exchange(soap(speaker, "Stop", ""));
    EXPECT_EQ(fault.status, 500);
    EXPECT_NE(fault.body.find("<errorCode>701</errorCode><errorDescription>Transition not available"),
              std::string::npos);
}

TEST_F(FakeSpeakerTest, TopologyTravelsEscapedAndSpeakersGetTheirOwnAddresses) {
    // Both speakers are alive at once and need port 1400, so the second must settle on another
    // address.
    FakeSpeaker other;
    EXPECT_NE(other.address(), speaker.address());
    speaker.setTopology("<ZoneGroups><ZoneGroup Coordinator=\"RINCON_1\"/></ZoneGroups>");
    HttpRequest request = soap(speaker, "GetZoneGroupState", "");
    request.url = "http://" + speaker.address() + ":1400/ZoneGroupTopology/Control";
    request.headers[1].second = "\"urn:schemas-upnp-org:service:ZoneGroupTopology:1#GetZoneGroupState\"";
    const auto reply = exchange(request);
    EXPECT_NE(reply.body.find("<ZoneGroupState>&lt;ZoneGroups&gt;&lt;ZoneGroup Coordinator=&quot;RINCON_1&quot;/&gt;"
                              "&lt;/ZoneGroups&gt;</ZoneGroupState>"),
              std::string::npos);

    HttpRequest description;
    description.url = speaker.location();
    speaker.setDeviceDescription("uuid:RINCON_B", std::nullopt);
    const auto fetched = exchange(description);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_NE(fetched.body.find("<UDN>uuid:RINCON_B</UDN>"), std::string::npos);
    EXPECT_EQ(fetched.body.find("roomName"), std::string::npos);
    // Filtering by key leaves out the GetZoneGroupState request, which was recorded too.
    EXPECT_EQ(speaker.requests(FakeSpeaker::kDeviceDescription).size(), 1u);
}

}  // namespace
}  // namespace kelmora
