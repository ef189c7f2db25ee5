#pragma once

#include "dispatch/SerialQueue.hpp"
#include "server/StreamServer.hpp"
#include "tests/server/LoopbackClient.hpp"
#include "tests/support/TestLoop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kelmora::test {

// A started server on 127.0.0.1 and a free port. Clients from allowedHost may fetch the stream;
// strangerHost is a loopback address outside the allowed set.
class StreamServerFixture : public ::testing::Test {
protected:
    static constexpr const char* allowedHost = "127.0.0.2";
    static constexpr const char* strangerHost = "127.0.0.3";

    void SetUp() override {
        // Another process may take the free port before we bind it; try a few.
        for (int attempt = 0; attempt < 5 && !server; ++attempt) {
            port = freePort();
            try {
                server = loop.run(StreamServer::listen(queue, "127.0.0.1", port));
            } catch (const StreamServer::PortInUse&) {
            }
        }
        ASSERT_TRUE(server);
    }

    void TearDown() override {
        if (server) loop.run(server->stop());
    }

    void open(AudioFormat format = AudioFormat::wav, std::int32_t sampleRate = 48000, DelayLimits limits = {}) {
        url = server->openStream(format, sampleRate, {allowedHost}, limits);
        path = url.substr(url.find('/', std::string("http://").size()));
    }

    std::string request(const std::string& method = "GET") const {
        return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nIcy-MetaData: 1\r\n\r\n";
    }

    std::string okHeader(const std::string& mime = "audio/wav") const {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + mime + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    }

    // The 200 header and the 44-byte WAV header that a GET of a 48 kHz WAV session receives.
    std::string wavStart() const {
        const auto wave = AudioFormat(AudioFormat::wav).waveHeader(48000);
        return okHeader() + std::string(wave.begin(), wave.end());
    }

    // A client from the allowed host whose GET has been answered with the 200 header and the
    // WAV header.
    std::unique_ptr<LoopbackClient> streamingClient(int receiveBuffer = 0) {
        auto client = std::make_unique<LoopbackClient>(allowedHost, port, receiveBuffer);
        client->send(request());
        EXPECT_EQ(client->read(wavStart().size()), wavStart());
        return client;
    }

    // Limits under which nothing is ever skipped or cut: for tests that hand over audio faster
    // than it plays and check every byte.
    static DelayLimits keepingEverything() {
        using namespace std::chrono_literals;
        return {.buffer = 1h, .margin = 0ms, .window = 1h, .stalled = 1h, .hiccup = 1h, .gone = 1h};
    }

    static TcpConnection::SharedBytes block(std::size_t size, char fill = 'a') {
        return std::make_shared<const TcpConnection::Bytes>(size, static_cast<std::uint8_t>(fill));
    }

    // One delivery of the encoder: the block `times` times.
    void broadcast(const TcpConnection::SharedBytes& bytes, int times = 1) {
        queue.sync([&] {
            server->deliveryBegins(StreamClient::Clock::now());
            for (int i = 0; i < times; ++i)
                server->broadcast(bytes);
        });
    }

    static bool eventually(const std::function<bool()>& condition,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    TestLoop loop{TestLoop::ClockKind::Real};
    SerialQueue queue{"Kelmora.stream"};
    std::uint16_t port = 0;
    std::shared_ptr<StreamServer> server;
    std::string url;
    std::string path;
};

}  // namespace kelmora::test
