// End-to-end streams: the controller with the real stream server, encoder and speaker client
// against a fake speaker that fetches the stream from its own loopback address.
#include "protocol/AudioFormat.hpp"
#include "protocol/DidlLite.hpp"
#include "protocol/SonosError.hpp"
#include "session/Bridge.hpp"
#include "session/FetchRecovery.hpp"
#include "tests/session/BridgeDescription.hpp"
#include "tests/session/BridgeTestPeer.hpp"
#include "tests/session/FreePort.hpp"
#include "tests/session/ListeningSpeaker.hpp"
#include "tests/session/StreamChecks.hpp"
#include "tests/session/StreamFetcher.hpp"
#include "tests/session/ToneCaptureBackend.hpp"
#include "tests/support/FakeSpeaker.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

using namespace kelmora;
using namespace kelmora::testing;
using Phase = BridgeStatus::Phase;
using namespace std::chrono_literals;

// The parameter is the plain enum value, from which each test builds its AudioFormat. The fixture
// holds nothing, so loop, speaker and bridge are local to the test and end with it.
class BridgeStreams : public ::testing::TestWithParam<AudioFormat::Value> {};

// Follows one stream from the captured tone to decoded samples: the start hands over the URI, the
// speaker fetches from it, the monitor reports the fetch, and after the shutdown the received
// bytes are decoded and measured. The report is checked while the stream runs, the audio only once
// the connection is closed and the body no longer grows.
TEST_P(BridgeStreams, SystemAudioReachesTheSpeakerInEveryFormat) {
    const AudioFormat format = GetParam();
    // Encoder, sockets and fetcher work in real time here, so the 10 s and 20 s limits below are
    // real seconds too.
    TestLoop loop(TestLoop::ClockKind::Real);
    ListeningSpeaker listening;
    auto& speaker = listening.speaker;
    auto bridge = Bridge::create(loop, toneEnvironment());
    std::vector<DiagnosticsReport> reports;
    auto token = bridge->observe([&] {
        // Observers are also told of changes that leave the report as it was. Storing only
        // differing reports keeps a history in which the first report with a stream can still be
        // found after later ones have replaced it.
        if (reports.empty() || reports.back() != bridge->diagnostics()) reports.push_back(bridge->diagnostics());
    });

    const std::string port = freePortText();
    loop.run(bridge->start({speaker.address(), "", port, 150, false, format}));
    ASSERT_TRUE(bridge->active()) << describe(*bridge);

    // The coordinator was handed our stream with its metadata, then told to play.
    const auto state = speaker.state();
    const std::string http = "http://127.0.0.1:" + port + "/";
    // MP3 is handed over under the speaker's radio scheme, the other formats as plain http. The
    // scheme takes the place of "http:", so host, port and path follow in the same way.
    const std::string expectedStart = format == AudioFormat::mp3 ? "x-rincon-mp3radio://127.0.0.1:" + port + "/" : http;
    // rfind with position 0 can match only at the very beginning, which makes this a "starts with"
    // check.
    EXPECT_EQ(state.currentURI.rfind(expectedStart, 0), 0u) << state.currentURI;
    EXPECT_TRUE(std::regex_match(state.currentURI, std::regex(".*/[0-9a-f-]{36}/live\\." + format.rawValue())));
    EXPECT_EQ(state.currentURIMetaData, DidlLite::metadata(state.currentURI, format));
    std::vector<std::string> actions;
    for (const auto& request : speaker.requests())
        actions.push_back(request.action);
    const auto set = std::find(actions.begin(), actions.end(), "SetAVTransportURI");
    ASSERT_NE(set, actions.end());
    EXPECT_EQ(std::find(set, actions.end(), "Play") - set, 1);

    ASSERT_TRUE(loop.runUntil([&] { return bridge->status().phase == Phase::connected; }, 20s)) << describe(*bridge);
    EXPECT_EQ(bridge->status().format, format);
    // Waiting for the rate is also what allows it to be dereferenced further down without another
    // check.
    ASSERT_TRUE(loop.runUntil([&] { return bridge->diagnostics().stream && bridge->diagnostics().stream->rate; }, 10s));

    // The monitor's report: the first one without a rate, later ones with one.
    const auto firstReport =
        std::find_if(reports.begin(), reports.end(), [](const DiagnosticsReport& r) { return r.stream.has_value(); });
    ASSERT_NE(firstReport, reports.end());
    EXPECT_EQ(firstReport->stream->rate, std::nullopt);
    const auto& report = bridge->diagnostics();
    EXPECT_EQ(report.mode, format);
    EXPECT_EQ(report.route, (RouteReport{"Küche",
                                         speaker.address(),
                                         {speaker.address()},
                                         "127.0.0.1",
                                         static_cast<std::uint16_t>(std::stoi(port))}));
    EXPECT_GT(*report.stream->rate, 0.0);
    EXPECT_EQ(report.stream->sampleRate, 48000);
    EXPECT_GE(report.stream->listeners, 1);
    EXPECT_GT(report.stream->sentBytes, 0u);
    ASSERT_TRUE(report.stream->lastRequest);
    // The peer is written as address and port. The client's port is picked anew for each
    // connection, so only the part up to the colon is compared.
    EXPECT_EQ(report.stream->lastRequest->peer.rfind(speaker.address() + ":", 0), 0u);

    // About a second of audio: MP3 arrives at 160 kbit/s, the others at 1.5 and more.
    const std::size_t enough = format == AudioFormat::mp3 ? 24'000 : 150'000;
    // At 160 kbit/s MP3 brings 20,000 bytes a second, so 24,000 bytes are 1.2 s. WAV brings 48,000
    // frames of 4 bytes, 192,000 bytes a second, so 150,000 bytes are nearly 0.8 s. Both are
    // enough for the sample count demanded after decoding.
    ASSERT_TRUE(loop.runUntil([&] { return listening.fetcher()->bodySize() > enough; }, 20s));
    loop.run(bridge->shutdown());
    EXPECT_FALSE(bridge->active());
    EXPECT_EQ(bridge->status().phase, Phase::stopped);
    EXPECT_EQ(BridgeTestPeer::listener(*bridge), nullptr);
    loop.runFor(100ms);

    const auto body = listening.fetcher()->body();
    EXPECT_NE(listening.fetcher()->responseHead().find("HTTP/1.1 200 OK"), std::string::npos);
    if (format == AudioFormat::wav) {
        // The stream must begin with the very header that AudioFormat produces for this rate. The
        // other formats are judged by decoding alone.
        const auto header = AudioFormat(AudioFormat::wav).waveHeader(48000);
        ASSERT_GE(body.size(), header.size());
        EXPECT_TRUE(std::equal(header.begin(), header.end(), body.begin()));
    }
    const auto decoded = decodeWithFFmpeg(body, format.rawValue());
    EXPECT_EQ(decoded.status, 0) << decoded.errors;
    // A stream cut off mid-frame is the only complaint a decoder may have.
    EXPECT_TRUE(decoded.errors.empty() || decoded.errors.find("Invalid data") == std::string::npos) << decoded.errors;
    // Samples are counted across both channels, so 48,000 of them are half a second.
    ASSERT_GT(decoded.samples.size(), 48000u);
    // Leaves out the first 9600 samples, 4800 stereo frames or 0.1 s, so that the start of the
    // stream does not distort the measurement. The even number keeps left and right in their
    // places.
    const std::vector<std::int16_t> settled(decoded.samples.begin() + 9600, decoded.samples.end());
    const auto [frequency, peak] = toneOf(settled, 48000);
    EXPECT_NEAR(frequency, 1000, 15);
    // The tone is generated at half of full scale, about 16,384, and may be off by about 1966
    // either way, which leaves room for the lossy format.
    EXPECT_NEAR(peak, 0.5 * 32767, 0.06 * 32767);
}

// The raw value becomes the last part of the test's name, as in Formats/BridgeStreams. GoogleTest
// accepts only letters, digits and underscores there and needs a different name for each
// parameter.
INSTANTIATE_TEST_SUITE_P(Formats, BridgeStreams,
                         ::testing::Values(AudioFormat::wav, AudioFormat::flac, AudioFormat::mp3),
                         [](const auto& info) { return AudioFormat(info.param).rawValue(); });

namespace {

// Keeps "no stream in the report" apart from "a stream that has sent nothing yet": the first gives
// an empty optional, the second zero.
std::optional<std::uint64_t> sentBytesIn(const DiagnosticsReport& report) {
    if (!report.stream) return std::nullopt;
    return report.stream->sentBytes;
}

// Finds this process's direct children by reading /proc, so it depends on Linux. A child that has
// ended but was not waited for still has its entry and is found as well, which is what lets a
// caller check for zombies. The kernel cuts names to 15 characters, so a longer one would never
// match.
std::vector<pid_t> childrenNamed(const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Passes over entries without a readable stat file: those that are no process, and
        // processes that ended while the folder was being walked.
        if (!std::getline(stat, line)) continue;
        // The name stands in brackets and may itself contain spaces or brackets, hence the first
        // opening and the last closing one. For "4711 (ffmpeg) S 4700" these are at 5 and 12: the
        // name is the 6 characters from 6, and the state begins at 14, which is close + 2.
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == name) {
            // stoi stops at the blank before the bracket, so "4711 " gives 4711.
            found.push_back(static_cast<pid_t>(std::stoi(line.substr(0, open))));
        }
    }
    return found;
}

}  // namespace

// The speaker is asked three times to fetch again; then the watchdog ends the stream.
TEST(BridgeMonitor, SpeakerThatHangsUpForGoodEndsTheStream30SecondsAfterTheLastByte) {
    TestLoop loop;
    StreamFetcher::Behaviour hangsUp;
    hangsUp.disconnectAfter = 40'000;
    // With std::nullopt as the second argument no fetch follows the first, however often the
    // speaker is told to play. The first one ends after 40,000 bytes, about 0.2 s of WAV.
    ListeningSpeaker listening(hangsUp, std::nullopt);
    auto bridge = Bridge::create(loop, toneEnvironment());
    std::vector<Phase> statuses;
    std::optional<MainExecutor::TimePoint> lastGrowth;
    std::optional<MainExecutor::TimePoint> ended;
    std::uint64_t lastSent = 0;
    auto token = bridge->observe([&] {
        if (statuses.empty() || statuses.back() != bridge->status().phase) statuses.push_back(bridge->status().phase);
        // Notes when the reported byte count last changed. The 30 s are measured from there and
        // not from the start, because the watchdog counts from the last byte delivered.
        if (auto sent = sentBytesIn(bridge->diagnostics()); sent && *sent != lastSent) {
            lastSent = *sent;
            lastGrowth = loop.now();
        }
        if (!ended && bridge->status().phase == Phase::endedByWatchdog) ended = loop.now();
    });

    loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, false, AudioFormat::wav}));
    ASSERT_TRUE(bridge->active()) << describe(*bridge);
    // 45 s leave room for the short fetch, the 30 s of the watchdog and the stop that follows.
    runPaced(loop, 45s);

    ASSERT_TRUE(ended) << describe(*bridge);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), Phase::connected), statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), Phase::recovering), statuses.end());
    // From the drop to the watchdog it says so: never that there was no fetch.
    const auto connected = std::find(statuses.begin(), statuses.end(), Phase::connected);
    const auto stopping = std::find(connected, statuses.end(), Phase::stopping);
    // Repeated phases were stored once, so the stretch from the first connected up to stopping has
    // to be exactly these two. A noFetch in between, or a return to connected, would lengthen it.
    EXPECT_EQ(std::vector<Phase>(connected, stopping), (std::vector<Phase>{Phase::connected, Phase::recovering}));
    // One Play belongs to the start, the others to the requests to fetch again: with three
    // attempts that makes four.
    EXPECT_EQ(listening.speaker.requests("Play").size(), 1u + FetchRecovery::maxAttempts);
    ASSERT_TRUE(lastGrowth);
    EXPECT_GT(*ended - *lastGrowth, 30s);
    EXPECT_LE(*ended - *lastGrowth, 32s);
    EXPECT_FALSE(bridge->active());
    loop.run(bridge->shutdown());
}

// The sound server goes away during a stream: the speaker goes on fetching (silence), the status
// says the server is gone while the capture is made anew, at once and then after 1, 2, 4, 4 …
// seconds; once the server is back the tone flows again in the same fetch. A server that stays
// away ends the stream after the watchdog's 30 seconds.
class BridgeServerLoss : public ::testing::TestWithParam<bool> {};

// Both cases share the start and the first 12 s without a server. They part afterwards: the server
// either stays away until the watchdog ends the stream, or returns and the same fetch has to carry
// the tone again.
TEST_P(BridgeServerLoss, TheStreamOutlivesTheSoundServerForTheWatchdogsTime) {
    const bool comesBack = GetParam();
    TestLoop loop;
    ListeningSpeaker listening;
    // Shared with the capture backends that the environment creates, including those made anew
    // later, so a single flag takes the server away from all of them. It is atomic because it may
    // be read outside the test's thread.
    auto server = std::make_shared<std::atomic<bool>>(true);
    auto bridge = Bridge::create(loop, toneEnvironment(48000, server));
    std::vector<Phase> statuses;
    std::vector<MainExecutor::TimePoint> attempts;
    std::optional<MainExecutor::TimePoint> ended;
    auto token = bridge->observe([&] {
        const auto& status = bridge->status();
        if (statuses.empty() || statuses.back() != status.phase) statuses.push_back(status.phase);
        // The status is announced more than once per attempt, so a time is stored only when its
        // number exceeds the count so far: with two stored, attempt 3 adds one and a second notice
        // of attempt 3 does not.
        if (status.phase == Phase::reconnecting && std::ssize(attempts) < status.attempt)
            attempts.push_back(loop.now());
        if (!ended && status.phase == Phase::endedSoundServerGone) ended = loop.now();
    });
    loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, true, AudioFormat::wav}));
    ASSERT_TRUE(bridge->active()) << describe(*bridge);
    runPaced(loop, 3s);
    ASSERT_EQ(bridge->status().phase, Phase::connected) << describe(*bridge);

    *server = false;
    const auto gone = loop.now();
    const auto fetchedWhenGone = listening.fetchedBytes();
    runPaced(loop, 12s);
    EXPECT_TRUE(bridge->active()) << describe(*bridge);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), Phase::soundServerGone), statuses.end());
    // The clock of the test runs ahead; the stream goes at the sound's own pace: a quarter second.
    EXPECT_GT(listening.fetchedBytes(), fetchedWhenGone + 48000) << "silence keeps the fetch going";
    // With waits of 0, 1, 2 and 4 s the attempts fall at roughly 0, 1, 3, 7 and 11 s, so four
    // within the 12 s hold even if the monitor is late.
    ASSERT_GE(attempts.size(), 4u);
    EXPECT_LT(attempts[0] - gone, 2s);
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        EXPECT_LE(attempts[i] - attempts[i - 1], 5s) << "attempt " << i + 1;
        // The lower bound follows the growing waits: at least 1 s for the gaps of 1 and 2 s, and
        // at least 3 s from the third gap on, where 4 s are meant.
        EXPECT_GE(attempts[i] - attempts[i - 1], i < 3 ? 1s : 3s) << "attempt " << i + 1;
    }

    if (!comesBack) {
        // Together with the 12 s above this makes 34 s, just beyond the latest end that is
        // accepted below.
        runPaced(loop, 22s);
        ASSERT_TRUE(ended) << describe(*bridge);
        EXPECT_GE(*ended - gone, 30s);
        EXPECT_LE(*ended - gone, 33s);
        EXPECT_FALSE(bridge->active());
        EXPECT_EQ(listening.speaker.requests("Stop").size(), 1u);
        loop.run(bridge->shutdown());
        return;
    }
    *server = true;
    // A count of fetched bytes that later serves as an offset into the body. That works only while
    // there is a single fetch, which is checked below.
    const auto back = listening.fetchedBytes();
    runPaced(loop, 8s);
    EXPECT_EQ(bridge->status().phase, Phase::connected) << describe(*bridge);
    EXPECT_EQ(listening.fetches(), 1u) << "the speaker never lost its fetch";
    // What arrived since the server came back is the tone again, after the silence.
    const auto toneSinceBack = [&] {
        const auto samples = decodeWithFFmpeg(listening.fetcher()->body(), "wav").samples;
        // Turns the byte offset into a sample index: less the 44 bytes of the WAV header, then two
        // bytes a sample. 1,000,044 bytes give sample 500,000. The minimum keeps the start inside
        // the samples if fewer were decoded.
        auto from = samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), (back - 44) / 2));
        // Silence that was still under way when the server returned is skipped; 300 is far below
        // the tone's peak of about 16,000.
        while (from != samples.end() && std::abs(*from) < 300)
            ++from;
        // Steps back to an even index so that the result begins with a whole stereo frame: a hit
        // at 12,345 starts the copy at 12,344.
        return std::vector<std::int16_t>(from - (from - samples.begin()) % 2, samples.end());
    };
    for (int i = 0; i < 40 && toneSinceBack().size() < 2 * 9600; ++i)
        runPaced(loop, 1s);
    const auto tone = toneSinceBack();
    // 19,200 samples are 9600 stereo frames, 0.2 s of tone. The loop above gives them up to 40
    // more seconds to arrive.
    ASSERT_GE(tone.size(), 2u * 9600);
    EXPECT_NEAR(toneOf(tone, 48000).first, 1000, 50) << "the tone flows again";
    loop.run(bridge->shutdown());
}

INSTANTIATE_TEST_SUITE_P(Server, BridgeServerLoss, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ComesBack" : "StaysAway";
                         });

// A speaker that drops its fetch and fetches again when asked: the stream goes on, and what it
// fetches the second time is the tone. One that refuses the Play because it has nothing to play
// any more is given the stream anew first.
class BridgeRefetch : public ::testing::TestWithParam<bool> {};

// The recovery starts with a Play alone. Only when that is refused is the stream handed over anew
// and Play sent again, so the two cases differ in the requests expected after the start.
TEST_P(BridgeRefetch, SpeakerThatDropsItsFetchIsAskedAgainAndTheStreamGoesOn) {
    const bool playRefused = GetParam();
    TestLoop loop;
    StreamFetcher::Behaviour hangsUp;
    hangsUp.disconnectAfter = 40'000;
    // The limit applies to the first fetch; the second goes on, as the size of its body shows
    // below.
    ListeningSpeaker listening(hangsUp);
    auto bridge = Bridge::create(loop, toneEnvironment());
    std::vector<Phase> statuses;
    auto token = bridge->observe([&] {
        if (statuses.empty() || statuses.back() != bridge->status().phase) statuses.push_back(bridge->status().phase);
    });
    loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, false, AudioFormat::wav}));
    ASSERT_TRUE(bridge->active()) << describe(*bridge);
    const auto started = listening.speaker.requests().size();
    // Set after the start, whose own Play has already gone through, and used up by the next one,
    // so the Play after the new handover succeeds.
    if (playRefused) listening.speaker.reactOnce("Play", FakeSpeaker::Reaction::fault(701));
    runPaced(loop, 20s);

    EXPECT_TRUE(bridge->active()) << describe(*bridge);
    EXPECT_EQ(bridge->status().phase, Phase::connected);
    // Connected, then being recovered, then connected again.
    auto at = std::find(statuses.begin(), statuses.end(), Phase::connected);
    // Each search begins where the previous one ended, so the three phases must occur in this
    // order. Once one is missing, the position stays at the end and the check below fails.
    at = std::find(at, statuses.end(), Phase::recovering);
    at = std::find(at, statuses.end(), Phase::connected);
    EXPECT_NE(at, statuses.end()) << ::testing::PrintToString(statuses);
    const auto& notes = bridge->diagnostics().notes;
    EXPECT_NE(
        std::find(
            notes.begin(), notes.end(),
            ReportNote{.kind = ReportNote::Kind::fetchRequested, .attempt = 1, .attempts = FetchRecovery::maxAttempts}),
        notes.end());
    std::vector<std::string> asked;
    const auto requests = listening.speaker.requests();
    // Begins behind the requests of the start. The two queries are left out because the bridge
    // repeats them while it watches, and their number depends on timing.
    for (std::size_t i = started; i < requests.size(); ++i)
        if (requests[i].action != "GetMediaInfo" && requests[i].action != "GetTransportInfo")
            asked.push_back(requests[i].action);
    const std::vector<std::string> expected =
        playRefused ? std::vector<std::string>{"Play", "SetAVTransportURI", "Play"} : std::vector<std::string>{"Play"};
    EXPECT_EQ(asked, expected);
    ASSERT_EQ(listening.fetches(), 2u);
    const auto body = listening.fetcher()->body();
    // More than twice the 40,000 bytes at which the first fetch hung up, so this body can only
    // come from the second.
    ASSERT_GT(body.size(), 100'000u);
    const auto [frequency, peak] = toneOf(decodeWithFFmpeg(body, "wav").samples, 48000);
    EXPECT_NEAR(frequency, 1000, 50);
    loop.run(bridge->shutdown());
}

INSTANTIATE_TEST_SUITE_P(Play, BridgeRefetch, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RefusedOnce" : "Accepted";
                         });

// The user started something else on the speaker: our stream ends at once, and the speaker,
// which plays another source now, is not asked for anything but what it plays.
TEST(BridgeMonitor, AnotherSourceOnTheSpeakerEndsTheStreamAtOnce) {
    TestLoop loop;
    StreamFetcher::Behaviour hangsUp;
    hangsUp.disconnectAfter = 40'000;
    // No further fetch follows the first, so the stream cannot recover by itself before the source
    // is switched.
    ListeningSpeaker listening(hangsUp, std::nullopt);
    auto bridge = Bridge::create(loop, toneEnvironment());
    std::optional<MainExecutor::TimePoint> ended;
    auto token = bridge->observe([&] {
        if (!ended && bridge->status().phase == Phase::otherSource) ended = loop.now();
    });
    loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, false, AudioFormat::wav}));
    ASSERT_TRUE(bridge->active()) << describe(*bridge);
    ASSERT_TRUE(loop.runUntil([&] { return bridge->status().phase == Phase::connected; }, 10s));
    // The fetcher is tested first because there is none before the speaker has begun to fetch.
    const auto fetched = [&] { return listening.fetcher() && listening.fetcher()->ended(); };
    for (int i = 0; i < 200 && !fetched(); ++i)
        runPaced(loop, 100ms);
    ASSERT_TRUE(fetched());
    // Switched only after the fetch has ended, as when someone picks another source on the speaker
    // itself. The request count taken next separates what the bridge asks from here on.
    listening.speaker.setCurrentURI("x-sonos-spotify:spotify%3atrack%3a1");
    const auto switched = listening.speaker.requests().size();
    const auto since = loop.now();
    runPaced(loop, 10s);

    EXPECT_EQ(bridge->status().phase, Phase::otherSource);
    EXPECT_FALSE(bridge->active());
    ASSERT_TRUE(ended);
    EXPECT_LE(*ended - since, 4s) << "promptly, not after the 30 s watchdog";
    const auto requests = listening.speaker.requests();
    for (std::size_t i = switched; i < requests.size(); ++i) {
        // Neither a Stop nor a Play may follow: either would act on the source that someone else
        // has just started.
        EXPECT_TRUE(requests[i].action == "GetMediaInfo" || requests[i].action == "GetTransportInfo")
            << requests[i].action;
    }
    EXPECT_EQ(listening.speaker.state().currentURI, "x-sonos-spotify:spotify%3atrack%3a1");
    loop.run(bridge->shutdown());
}

// Only hosts of the group may fetch: a member of the coordinator's group gets the stream, any
// other host's connection is closed without an answer.
TEST(BridgeStreams, GroupMembersMayFetchAndStrangersGetNothing) {
    TestLoop loop(TestLoop::ClockKind::Real);
    FakeSpeaker coordinator;
    FakeSpeaker member;
    FakeSpeaker stranger;
    // The topology names the coordinator and the member as one group. The third speaker is missing
    // from it, and that alone makes it a stranger.
    coordinator.setTopology(
        "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_A\" ID=\"RINCON_A:1\">"
        "<ZoneGroupMember UUID=\"RINCON_A\" Location=\"" +
        coordinator.location() + "\" ZoneName=\"Küche\"/><ZoneGroupMember UUID=\"RINCON_B\" Location=\"" +
        member.location() + "\" ZoneName=\"Küche\"/></ZoneGroup></ZoneGroups></ZoneGroupState>");
    std::mutex mutex;
    std::vector<std::unique_ptr<StreamFetcher>> fetchers;
    // The URI is known only once the coordinator is told to play, so both fetches begin inside
    // that reaction. The mutex guards the list between this callback and the test's own checks.
    coordinator.react("Play", FakeSpeaker::Reaction::normal().changing([&](FakeSpeaker::State& state) {
        std::lock_guard lock(mutex);
        // The order fixes the indices used below: 0 is the group member, 1 the stranger. Both ask
        // for the same URI and differ only in the address they fetch from.
        for (const FakeSpeaker* host : {&member, &stranger})
            fetchers.push_back(
                std::make_unique<StreamFetcher>(host->address(), state.currentURI, StreamFetcher::Behaviour{}));
    }));
    auto bridge = Bridge::create(loop, toneEnvironment());
    loop.run(bridge->start({coordinator.address(), "", freePortText(), 150, false, AudioFormat::wav}));
    ASSERT_TRUE(bridge->active()) << describe(*bridge);

    const auto fetched = [&] {
        std::lock_guard lock(mutex);
        // Waits for both outcomes, since an empty answer means something only once the stranger's
        // connection has ended.
        return fetchers.size() == 2 && fetchers[0]->bodySize() > 10'000 && fetchers[1]->ended();
    };
    EXPECT_TRUE(loop.runUntil(fetched, 10s));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(fetchers.size(), 2u);
        EXPECT_EQ(fetchers[0]->responseHead().rfind("HTTP/1.1 200 OK", 0), 0u);
        EXPECT_EQ(fetchers[1]->responseHead(), "");
        EXPECT_EQ(fetchers[1]->bodySize(), 0u);
    }
    loop.run(bridge->shutdown());
    std::lock_guard lock(mutex);
    fetchers.clear();
}

// "verbunden" needs audio delivered: a speaker that connected but got no audio byte yet is not
// reported as connected.
TEST(BridgeMonitor, AListenerWithoutAudioIsNeverReportedConnected) {
    TestLoop loop(TestLoop::ClockKind::Real);
    ListeningSpeaker listening;
    auto environment = toneEnvironment();
    // Only the capture is replaced, by a backend of level 0; server, encoder and speaker client
    // stay as in the other streams. The speaker can therefore connect while there is no audio to
    // send it.
    environment.makeCapture = [](SerialQueue& queue, bool muteLocal, int bufferMS, bool captureCurrentProcess) {
        ToneCaptureBackend::Settings silent;
        silent.level = 0;
        return std::make_shared<SystemCapture>(std::make_unique<ToneCaptureBackend>(silent, queue), queue, muteLocal,
                                               bufferMS, captureCurrentProcess);
    };
    auto bridge = Bridge::create(loop, environment);
    std::vector<Phase> statuses;
    auto token = bridge->observe([&] {
        if (statuses.empty() || statuses.back() != bridge->status().phase) statuses.push_back(bridge->status().phase);
    });
    loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, false, AudioFormat::wav}));
    ASSERT_TRUE(bridge->active()) << describe(*bridge);
    ASSERT_TRUE(loop.runUntil(
        [&] { return bridge->diagnostics().stream && bridge->diagnostics().stream->listeners == 1; }, 10s))
        << describe(*bridge);
    // Two seconds stay below the 4 s after which missing audio gets a status of its own, so the
    // phase must still be the one from before the fetch.
    loop.runFor(2s);
    EXPECT_EQ(std::find(statuses.begin(), statuses.end(), Phase::connected), statuses.end());
    EXPECT_EQ(bridge->status().phase, Phase::waitingForFetch);
    loop.run(bridge->shutdown());
}

TEST(BridgeMonitor, KilledFFmpegStopsTheStreamAndReportsTheEncoderIssue) {
    TestLoop loop(TestLoop::ClockKind::Real);
    ListeningSpeaker listening;
    auto bridge = Bridge::create(loop, toneEnvironment());
    loop.run(bridge->start({listening.speaker.address(), "", freePortText(), 150, false, AudioFormat::mp3}));
    ASSERT_TRUE(bridge->active()) << describe(*bridge);

    // Exactly one is expected, so no encoder of an earlier test may still be around; otherwise the
    // signal could hit the wrong process.
    const auto children = childrenNamed("ffmpeg");
    ASSERT_EQ(children.size(), 1u);
    ::kill(children.front(), SIGKILL);
    ASSERT_TRUE(loop.runUntil([&] { return bridge->status().phase == Phase::encoderFailed; }, 10s))
        << describe(*bridge);
    EXPECT_FALSE(bridge->active());
    const auto& notes = bridge->diagnostics().notes;
    ASSERT_FALSE(notes.empty());
    ASSERT_TRUE(notes.back().failure);
    EXPECT_EQ(notes.back().failure->kind, ErrorKind::ffmpegEnded) << describe(*bridge);
    // The status and the last note must name the same failure, so that the report explains the
    // phase that is shown.
    EXPECT_EQ(bridge->status().failure, notes.back().failure);
    EXPECT_TRUE(childrenNamed("ffmpeg").empty());  // reaped, no zombie left
    loop.run(bridge->shutdown());
}
