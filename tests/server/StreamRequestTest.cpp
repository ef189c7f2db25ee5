/*
 * Checks what the stream server sends back for good, malformed, oversized, unfinished and
 * unwelcome requests, and how it limits connections. Each test opens a session on the fixture's
 * server, which yields the URL and path, then talks to it through LoopbackClient over real
 * loopback sockets and compares the bytes. Counters from snapshot() are read after the client has
 * seen its answer or the close, so the server has dealt with the request by then.
 */
#include "platform/DynamicLibrary.hpp"
#include "protocol/FLACLibrary.hpp"
#include "tests/server/StreamServerFixture.hpp"

#include <regex>
#include <vector>

namespace kelmora::test {
namespace {

using namespace std::chrono_literals;

const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

using StreamRequestTest = StreamServerFixture;

TEST_F(StreamRequestTest, OpenStreamGivesUrlWithRandomLowerCasePath) {
    open(AudioFormat::flac, 48000);
    // regex_match must cover the whole URL, so an upper-case digit or anything after live.flac
    // fails.
    const std::regex shape("http://127\\.0\\.0\\.1:" + std::to_string(port) +
                           "/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/live\\.flac");
    EXPECT_TRUE(std::regex_match(url, shape)) << url;
}

TEST_F(StreamRequestTest, AnswersEachRequestLineByteForByte) {
    open();
    struct Case {
        std::string requestLine;
        std::string answer;  // "ok-get", "ok-head" or the exact response
    };
    // Extra spaces before the path and an unknown version word are accepted, but the version must
    // be there and nothing may follow it. Method and path are compared exactly: a query, a
    // trailing slash, a lower-case method or the ending WAV in place of wav gives 404.
    const std::vector<Case> cases = {
        {"GET " + path + " HTTP/1.1", "ok-get"},
        {"HEAD " + path + " HTTP/1.1", "ok-head"},
        {"GET  " + path + " HTTP/1.0", "ok-get"},
        {"GET " + path + " garbage-version", "ok-get"},
        {"GET " + path + "?token=1 HTTP/1.1", notFound},
        {"GET " + path + "/ HTTP/1.1", notFound},
        {"GET " + path.substr(0, path.size() - 3) + "WAV HTTP/1.1", notFound},
        {"GET " + path, notFound},
        {"GET " + path + " HTTP/1.1 extra", notFound},
        {"get " + path + " HTTP/1.1", notFound},
        {"POST " + path + " HTTP/1.1", notFound},
        {"GET /live.wav HTTP/1.1", notFound},
    };
    ASSERT_EQ(wavStart().size(), okHeader().size() + 44);
    std::int64_t valid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requestLine);
        LoopbackClient client(allowedHost, port);
        client.send(c.requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
        if (c.answer == "ok-get") {
            EXPECT_EQ(client.read(wavStart().size()), wavStart());
            // Nothing else until audio is broadcast.
            EXPECT_EQ(client.read(1, 100ms), "");
            // A GET stays connected to wait for audio, while HEAD and 404 answers end with a
            // close.
            EXPECT_EQ(client.end(), LoopbackClient::End::open);
        } else {
            const std::string expected = c.answer == "ok-head" ? okHeader() : c.answer;
            EXPECT_EQ(client.readToEnd(), expected);
            EXPECT_EQ(client.end(), LoopbackClient::End::eof);
        }
        if (c.answer.starts_with("ok")) {
            ++valid;
            const auto stats = server->snapshot();
            EXPECT_EQ(stats.requests, valid);
            const std::string method = c.answer == "ok-get" ? "GET" : "HEAD";
            EXPECT_EQ(stats.lastRequest,
                      (StreamServer::Request{method, "127.0.0.2:" + std::to_string(client.localPort())}));
        }
    }
    // Three GETs and one HEAD; the eight 404 rows do not count.
    EXPECT_EQ(server->snapshot().requests, 4);
}

// The stream's encoder cannot start: the client gets 503 and is not counted as a listener.
TEST_F(StreamRequestTest, FlacClientWhoseEncoderFailsGets503) {
    auto library = std::make_shared<const FLACLibrary>(FAKE_FLAC_COMPLETE);
    // Loads the same path as library, so that the int behind the symbol is the one the encoder's
    // library reads. failingStep refers into it, so control must outlive its use.
    const DynamicLibrary control = DynamicLibrary::load(FAKE_FLAC_COMPLETE);
    int& failingStep = *static_cast<int*>(control.symbol("fake_flac_failing_step"));
    // Called directly because open() takes no library; url and path must then be set by hand, as
    // request() builds on path.
    url = server->openStream(AudioFormat::flac, 48000, {allowedHost}, {}, library);
    path = url.substr(url.find('/', std::string("http://").size()));
    // Set after the session is open, so the failure strikes when the client's encoder starts.
    failingStep = 3;  // init_stream refuses
    LoopbackClient client(allowedHost, port);
    client.send(request());
    const std::string answer = client.readToEnd();
    // Reset before the checks, because the value lives in the library and not in this test.
    failingStep = 0;
    EXPECT_EQ(answer, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const auto stats = server->snapshot();
    EXPECT_EQ(stats.requests, 1);
    EXPECT_EQ(stats.listeners, 0);
}

TEST_F(StreamRequestTest, MimeTypeFollowsTheFormat) {
    open(AudioFormat::mp3);
    LoopbackClient get(allowedHost, port);
    get.send(request("GET"));
    const std::string header = okHeader("audio/mpeg");
    // Asks for one byte more than the header: the result equals the header only if nothing follows
    // it.
    EXPECT_EQ(get.read(header.size() + 1, 300ms), header);  // MP3 has no stream header
    LoopbackClient head(allowedHost, port);
    head.send(request("HEAD"));
    EXPECT_EQ(head.readToEnd(), header);
}

TEST_F(StreamRequestTest, RequestHeadInSmallPiecesIsAccepted) {
    open();
    LoopbackClient client(allowedHost, port);
    for (char byte : request()) {
        // One byte per send, so the server has to gather the head over many reads.
        client.send(std::string(1, byte));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(client.read(okHeader().size()), okHeader());
}

TEST_F(StreamRequestTest, HeadUpTo8192BytesIsReadLargerIsDropped) {
    open();
    const std::string line = "GET " + path + " HTTP/1.1\r\n";
    auto padded = [&](std::size_t total) {
        const std::string filler = "X-Pad: ";
        // The 4 is the closing blank line. With a 61-byte request line, a total of 8192 takes 8120
        // letters: 61 + 7 + 8120 + 4. A total below the fixed parts would wrap around.
        return line + filler + std::string(total - line.size() - filler.size() - 4, 'p') + "\r\n\r\n";
    };
    {
        LoopbackClient client(allowedHost, port);
        client.send(padded(8192));
        EXPECT_EQ(client.read(okHeader().size()), okHeader());
    }
    {
        LoopbackClient client(allowedHost, port);
        client.send(padded(8193));
        EXPECT_EQ(client.readToEnd(), "");
        // Closing with unread input can show up as a reset instead of an end of file, so either is
        // accepted.
        EXPECT_NE(client.end(), LoopbackClient::End::open);
    }
    {
        // No blank line within the limit.
        LoopbackClient client(allowedHost, port);
        client.send(std::string(9000, 'G'));
        EXPECT_EQ(client.readToEnd(), "");
        EXPECT_NE(client.end(), LoopbackClient::End::open);
    }
    EXPECT_EQ(server->snapshot().requests, 1);
}

TEST_F(StreamRequestTest, EndOfInputBeforeBlankLineClosesWithoutAnswer) {
    open();
    LoopbackClient client(allowedHost, port);
    client.send("GET " + path + " HTTP/1.1\r\n");
    // Closes only the sending side; the client could still receive an answer, so the empty read
    // proves that none was sent.
    client.finishSending();
    EXPECT_EQ(client.readToEnd(), "");
    EXPECT_EQ(client.end(), LoopbackClient::End::eof);
    EXPECT_EQ(server->snapshot().requests, 0);
}

TEST_F(StreamRequestTest, ForeignHostAndMissingSessionGetNothing) {
    {
        // The server already listens here, but no session is open yet.
        LoopbackClient beforeSession(allowedHost, port);
        beforeSession.send("GET /anything HTTP/1.1\r\n\r\n");
        EXPECT_EQ(beforeSession.readToEnd(), "");
        EXPECT_NE(beforeSession.end(), LoopbackClient::End::open);
    }
    open();
    // Asks for the correct path, so only its source address can be the reason for the refusal.
    LoopbackClient stranger(strangerHost, port);
    stranger.send(request());
    EXPECT_EQ(stranger.readToEnd(), "");
    EXPECT_NE(stranger.end(), LoopbackClient::End::open);
    EXPECT_EQ(server->snapshot().requests, 0);
}

TEST_F(StreamRequestTest, NinthConnectionIsRefusedUntilOneLeaves) {
    open();
    // It sends nothing yet takes a place: with seven listeners that makes eight, so the limit
    // counts connections and not listeners.
    auto silent = std::make_unique<LoopbackClient>(allowedHost, port);
    std::vector<std::unique_ptr<LoopbackClient>> streaming;
    for (int i = 0; i < 7; ++i)
        streaming.push_back(streamingClient());
    // Connections are admitted in arrival order, so the silent one is in as well.
    ASSERT_EQ(server->snapshot().listeners, 7);

    LoopbackClient ninth(allowedHost, port);
    ninth.send(request());
    EXPECT_EQ(ninth.readToEnd(), "");
    EXPECT_NE(ninth.end(), LoopbackClient::End::open);

    silent.reset();
    std::unique_ptr<LoopbackClient> next;  // kept: a listener that hangs up is seen to leave
    // The server notices the departure at some later moment, so each try uses a fresh connection
    // until one is admitted.
    EXPECT_TRUE(eventually([&] {
        next = std::make_unique<LoopbackClient>(allowedHost, port);
        next->send(request());
        return next->read(okHeader().size(), 1s) == okHeader();
    }));
    EXPECT_EQ(server->snapshot().listeners, 8);
}

TEST_F(StreamRequestTest, SilentConnectionIsClosedAfterFiveSecondsStreamingOneIsNot) {
    open();
    // Taken before connecting, so the measured wait is never shorter than the real one.
    const auto admitted = std::chrono::steady_clock::now();
    LoopbackClient silent(allowedHost, port);
    auto listener = streamingClient();

    EXPECT_EQ(silent.readToEnd(20s), "");
    EXPECT_EQ(silent.end(), LoopbackClient::End::eof);
    const auto waited = std::chrono::steady_clock::now() - admitted;
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 9s);

    // The listener connected slightly after the silent client; this pause carries it past five
    // seconds of its own.
    std::this_thread::sleep_for(500ms);
    broadcast(block(4096));
    EXPECT_EQ(listener->read(4096).size(), 4096u);
    EXPECT_EQ(server->snapshot().listeners, 1);
}

}  // namespace
}  // namespace kelmora::test
