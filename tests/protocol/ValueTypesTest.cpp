/*
 * Pins down the edges of three value types: which texts count as a speaker address, how audio
 * formats map to names, a WAV header and integer samples, and how a saved speaker is created and
 * stored as JSON. The expected results are mostly tables of hand-worked values; the rounding test
 * instead compares the block conversions with reference lambdas built on lround. The tests share
 * nothing but a constant identifier and a small byte reader, so they can run in any order.
 */
#include "protocol/AudioFormat.hpp"
#include "protocol/SavedSpeaker.hpp"
#include "protocol/SonosClient.hpp"
#include "protocol/SonosError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace kelmora;

namespace {

// Starts at the last byte and shifts towards the first, so the byte at offset ends up lowest: 80
// BB 00 00 gives 0xBB80, or 48000. The size may be at most 4, and the range must lie inside the
// vector, because the indexing is unchecked.
std::uint32_t readLE(const std::vector<std::uint8_t>& bytes, std::size_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
    return value;
}

// Dereferenced without a check before any test runs, so the text must stay one that fromString
// accepts. Its letters matter too: the JSON tests compare upper and lower case forms.
const Uuid someId = *Uuid::fromString("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

}  // namespace

TEST(IPv4Rule, AcceptsOnlyCanonicalUnicastDottedQuads) {
    // The first number must lie from 1 to 223, which the rows on both sides of each bound show,
    // while later numbers may be 0. Leading zeros, signs, spaces and hex are refused even where a
    // lenient number parser would take them.
    const std::pair<const char*, bool> cases[] = {
        {"192.168.1.20", true},    {"1.0.0.0", true},
        {"223.255.255.255", true}, {"0.1.2.3", false},
        {"224.0.0.1", false},      {"192.168.01.2", false},
        {"192.168.1", false},      {"192.168.1.2.3", false},
        {"192.168..2", false},     {"192.168.1.256", false},
        {"+1.2.3.4", false},       {" 192.168.1.2", false},
        {"192.168.1.2 ", false},   {"", false},
        {"1.2.3.4.", false},       {".1.2.3", false},
        {"1.2.3.0x1", false},      {"1.2.3.1000", false},
        {"10.0.0.0", true},        {"192.168.1.-1", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SonosClient::isIPv4(text), expected) << '"' << text << '"';
}

TEST(AudioFormat, RawValuesAndMimeTypes) {
    EXPECT_EQ(AudioFormat::fromRawValue("wav"), AudioFormat(AudioFormat::wav));
    EXPECT_EQ(AudioFormat::fromRawValue("flac"), AudioFormat(AudioFormat::flac));
    EXPECT_EQ(AudioFormat::fromRawValue("mp3"), AudioFormat(AudioFormat::mp3));
    // Names match by exact case, and an unknown name gives an empty result instead of a default
    // format.
    EXPECT_FALSE(AudioFormat::fromRawValue("WAV"));
    EXPECT_FALSE(AudioFormat::fromRawValue(""));
    EXPECT_EQ(AudioFormat(AudioFormat::mp3).mimeType(), "audio/mpeg");
    // wav is listed twice, so a size of 3 needs equal formats to have equal hashes as well.
    const std::unordered_set<AudioFormat> formats = {AudioFormat::wav, AudioFormat::flac, AudioFormat::mp3,
                                                     AudioFormat::wav};
    EXPECT_EQ(formats.size(), 3u);
}

TEST(AudioFormat, WaveHeaderDescribesEndlessStereo16BitPcm) {
    const auto header = AudioFormat(AudioFormat::wav).waveHeader(48000);
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
    // A stream without an end has no true length, so the size fields hold very large values. This
    // one counts everything after the first 8 bytes, the data size only what follows the 44-byte
    // header, so they differ by 36: 0xFFFFFFFC - 36 = 0xFFFFFFD8.
    EXPECT_EQ(readLE(header, 4, 4), 0xFFFFFFFCu);
    EXPECT_EQ(std::string(header.begin() + 8, header.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(readLE(header, 16, 4), 16u);
    EXPECT_EQ(readLE(header, 20, 2), 1u);
    EXPECT_EQ(readLE(header, 22, 2), 2u);
    EXPECT_EQ(readLE(header, 24, 4), 48000u);
    // Bytes per second follow from the rate and the frame size: 2 channels of 2 bytes make 4, and
    // 48000 * 4 = 192000.
    EXPECT_EQ(readLE(header, 28, 4), 192000u);
    EXPECT_EQ(readLE(header, 32, 2), 4u);
    EXPECT_EQ(readLE(header, 34, 2), 16u);
    EXPECT_EQ(std::string(header.begin() + 36, header.begin() + 40), "data");
    EXPECT_EQ(readLE(header, 40, 4), 0xFFFFFFD8u);
    EXPECT_TRUE(AudioFormat(AudioFormat::flac).waveHeader(48000).empty());
    EXPECT_TRUE(AudioFormat(AudioFormat::mp3).waveHeader(48000).empty());
}

TEST(AudioFormat, SampleConversions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The scale is 32767 with ties away from zero: 0.5 gives 16383.5 and so 16384. Full negative
    // scale is a case of its own, since -1 times 32767 would give only -32767. Finite values
    // beyond the range are clamped, but infinities and NaN become silence.
    const std::pair<float, std::int16_t> pcm16[] = {
        {1.0f, 32767}, {-1.0f, -32768}, {0.5f, 16384}, {-0.5f, -16384}, {nan, 0},
        {inf, 0},      {-inf, 0},       {2.0f, 32767}, {0.0f, 0},
    };
    for (const auto& [x, expected] : pcm16)
        EXPECT_EQ(AudioFormat::pcm16(x), expected) << x;
    // The first sample is the largest float below 1. Times 8388608 it is 8388607.5, which rounds
    // to 8388608 and has to be capped to stay within 24 bits.
    const std::pair<float, std::int32_t> pcm24[] = {
        {0.99999994f, 8388607}, {-1.0f, -8388608}, {inf, 0}, {nan, 0}, {0.5f, 4194304}, {-3.0f, -8388608},
    };
    for (const auto& [x, expected] : pcm24)
        EXPECT_EQ(AudioFormat::pcm24(x), expected) << x;
}

// Every float in (-1, 1) rounds as lround rounds it: all of them near the half-way points, and
// a stride through the rest.
TEST(AudioFormat, SampleConversionsRoundLikeLround) {
    // Widening to double first keeps the product exact, so lround sees the real half-way points.
    // This holds only strictly between -1 and 1; at -1 it would give -32767, not the -32768
    // expected above.
    const auto reference16 = [](float x) { return static_cast<std::int16_t>(std::lround(double(x) * 32767.0)); };
    const auto reference24 = [](float x) {
        return static_cast<std::int32_t>(std::min(std::lround(double(x) * 8388608.0), 8388607L));
    };
    std::vector<float> samples;
    // Walks through bit patterns, not values: 0x3f800000 is 1.0f, so the loop stays below 1 and
    // reaches every exponent, tiny numbers included. The stride of 997 leaves about a million
    // samples, each added with both signs.
    for (std::uint32_t bits = 0; bits < 0x3f800000u; bits += 997) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        samples.push_back(x);
        samples.push_back(-x);
    }
    for (int k = 0; k < 32767; k += 7) {
        for (double scale : {32767.0, 8388608.0}) {
            // The cast to float can land on either side of the exact tie, so the neighbours below
            // and above are tested as well.
            const float half = static_cast<float>((k + 0.5) / scale);
            for (float x : {half, std::nextafter(half, 0.0f), std::nextafter(half, 1.0f)}) {
                samples.push_back(x);
                samples.push_back(-x);
            }
        }
    }
    std::vector<std::uint8_t> bytes(2 * samples.size());
    AudioFormat::pcm16(samples.data(), samples.size(), bytes.data());
    std::vector<std::int32_t> values(samples.size());
    AudioFormat::pcm24(samples.data(), samples.size(), values.data());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Puts the low byte first by hand, so the check demands little-endian output on any host.
        const auto little = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        // ASSERT stops at the first mismatch, which keeps a broken conversion from printing
        // millions of failures.
        ASSERT_EQ(little, reference16(samples[i])) << samples[i];
        ASSERT_EQ(values[i], reference24(samples[i])) << samples[i];
    }
}

TEST(SavedSpeaker, CreateTrimsAndChecksTheAddress) {
    const auto speaker = SavedSpeaker::create(someId, " 192.168.1.20\n", "  Küche \t");
    EXPECT_EQ(speaker.address, "192.168.1.20");
    EXPECT_EQ(speaker.name, "Küche");
    // An empty name is allowed, unlike an empty address.
    EXPECT_EQ(SavedSpeaker::create(someId, "10.0.0.1", "").name, "");
    for (const char* bad : {"", "192.168.1", "speaker.local", "0.0.0.0"}) {
        try {
            SavedSpeaker::create(someId, bad, "x");
            // Reached only when create accepts the bad address; without it the loop would pass
            // silently.
            ADD_FAILURE() << bad;
        } catch (const SonosError& e) {
            EXPECT_EQ(e.failure().kind, ErrorKind::invalidSpeakerAddress);
        }
    }
}

TEST(SavedSpeaker, JsonRoundTripKeepsStoredTextsExactly) {
    // Filling the struct directly bypasses the trimming and checking in create. The round trip
    // must then return the text unchanged, so reading JSON neither repairs nor rejects a stored
    // address.
    const SavedSpeaker speaker{someId, "not an address ", " Bad "};
    const nlohmann::json json = speaker;
    EXPECT_EQ(json.at("id"), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_EQ(json.get<SavedSpeaker>(), speaker);

    auto lower = json;
    lower["id"] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
    EXPECT_EQ(lower.get<SavedSpeaker>(), speaker);
}

TEST(SavedSpeaker, JsonReadFailsOnMissingKeysAndWrongTypes) {
    const auto good = nlohmann::json{{"id", someId.upperString()}, {"address", "1.2.3.4"}, {"name", "x"}};
    const char* keys[] = {"id", "address", "name"};
    // Each key is tested alone on a fresh copy, so a failure names the one key that was missing or
    // held a number.
    for (const char* key : keys) {
        auto missing = good;
        missing.erase(key);
        EXPECT_THROW(missing.get<SavedSpeaker>(), nlohmann::json::exception) << key;
        auto wrong = good;
        wrong[key] = 7;
        EXPECT_THROW(wrong.get<SavedSpeaker>(), nlohmann::json::exception) << key;
    }
    auto badId = good;
    // One digit short. A bad identifier must surface as a JSON exception like the other failures,
    // so a caller needs only one handler.
    badId["id"] = "3F2504E0-4F89-41D3-9A0C-0305E82C330";
    EXPECT_THROW(badId.get<SavedSpeaker>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json::array().get<SavedSpeaker>(), nlohmann::json::exception);
}
