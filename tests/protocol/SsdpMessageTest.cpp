/*
 * Two tables cover the two steps from a received datagram to a speaker. SsdpMessage::read turns
 * raw text into a message, and SpeakerSighting::of turns a message into a device name with an
 * address. Both refuse input by returning an empty optional instead of throwing. The builders fill
 * in a valid speaker by default, so a row spells out only the part it is about.
 */
#include "protocol/SpeakerSighting.hpp"
#include "protocol/SsdpMessage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using namespace kelmora;

namespace kelmora {
// GoogleTest also uses this for the content of an optional, so a failed row shows the fields
// instead of raw bytes.
void PrintTo(const SsdpMessage& message, std::ostream* out) {
    *out << (message.kind == SsdpMessage::Kind::notify ? "notify" : "answer") << " location=" << message.location
         << " usn=" << message.usn << " target=" << message.target << " nts=" << message.nts;
}
// Any change other than leaving is printed as present.
void PrintTo(const SpeakerSighting& sighting, std::ostream* out) {
    *out << (sighting.change == SpeakerSighting::Change::leaving ? "leaving " : "present ") << sighting.deviceName
         << " at " << sighting.address;
}
}  // namespace kelmora

namespace {

using Kind = SsdpMessage::Kind;

// Location and device exactly as in the full datagram below, so that one default message serves as
// the expected result for several rows.
constexpr const char* kLocation = "http://192.168.1.20:1400/xml/device_description.xml";
// The part of the USN before the double colon, which is all that a message keeps of it.
constexpr const char* kDevice = "uuid:RINCON_000E58A0B1C201400";

// An answer to a search as a speaker writes it.
const std::string speakerAnswer =
    "HTTP/1.1 200 OK\r\n"
    "CACHE-CONTROL: max-age = 1800\r\n"
    "EXT:\r\n"
    "LOCATION: http://192.168.1.20:1400/xml/device_description.xml\r\n"
    "SERVER: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS23)\r\n"
    "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
    "USN: uuid:RINCON_000E58A0B1C201400::urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
    "X-RINCON-HOUSEHOLD: Sonos_a1B2c3D4e5F6g7H8i9J0\r\n"
    "X-RINCON-BOOTSEQ: 86\r\n"
    "BOOTID.UPNP.ORG: 86\r\n"
    "X-RINCON-WIFIMODE: 0\r\n"
    "X-RINCON-VARIANT: 1\r\n"
    "HOUSEHOLD.SMARTSPEAKER.AUDIO: Sonos_a1B2c3D4e5F6g7H8i9J0.x2Y3z4\r\n"
    "\r\n";

// The last field stays empty because an answer carries no NTS value.
SsdpMessage answer(std::string location = kLocation, std::string usn = kDevice,
                   std::string target = std::string(SsdpMessage::zonePlayer)) {
    return SsdpMessage{Kind::searchResponse, std::move(location), std::move(usn), std::move(target), ""};
}

// The location can be left out, since a leave announcement has none. Device and target are fixed.
SsdpMessage notify(std::string nts, std::string location = kLocation) {
    return SsdpMessage{Kind::notify, std::move(location), kDevice, std::string(SsdpMessage::zonePlayer),
                       std::move(nts)};
}

// Builds a valid answer of exactly the given size. The head takes 31 bytes and the closing line
// ends 4, so 4096 leaves 4061 for padding. The size must be at least 35, or the unsigned
// subtraction wraps around.
std::string padded(std::size_t size) {
    const std::string head = "HTTP/1.1 200 OK\r\nST: x\r\nX-PAD: ";
    return head + std::string(size - head.size() - 4, 'p') + "\r\n\r\n";
}

}  // namespace

TEST(SsdpMessage, ReadsAnswersAndAnnouncements) {
    // Header names match in any case, but the method and the status line are strict. A missing
    // header gives an empty field, not a refusal, whereas one malformed header line rejects the
    // whole datagram. The row with a NUL and the binary row pass their length explicitly, because
    // a plain literal would end at the first NUL: 17 bytes of status line, 7 of header and 4 of
    // line ends make 28.
    const struct {
        const char* what;
        std::string datagram;
        std::optional<SsdpMessage> expected;
    } cases[] = {
        {"speaker's answer", speakerAnswer, answer()},
        {"mixed-case names, blanks and tabs around values, bare line feeds, no blank line",
         "HTTP/1.1 200 OK\nLocation:\t http://192.168.1.20:1400/xml/device_description.xml \nusn:uuid:RINCON_"
         "000E58A0B1C201400\nSt: urn:schemas-upnp-org:device:ZonePlayer:1",
         answer()},
        {"first of two headers counts; after the blank line nothing is read",
         "HTTP/1.0 200\r\nLOCATION: http://a/\r\nlocation: http://b/\r\n\r\nST: other\r\n",
         answer("http://a/", "", "")},
        {"device part of the USN without blanks", "HTTP/1.1 200 OK\r\nUSN: uuid:RINCON_1 ::urn:x\r\n\r\n",
         answer("", "uuid:RINCON_1", "")},
        {"NT and NTS are not read from an answer", "HTTP/1.1 200 OK\r\nNT: urn:x\r\nNTS: ssdp:alive\r\n\r\n",
         answer("", "", "")},
        {"announcement",
         "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age = 1800\r\n"
         "LOCATION: http://192.168.1.20:1400/xml/device_description.xml\r\n"
         "NT: urn:schemas-upnp-org:device:ZonePlayer:1\r\nNTS: ssdp:alive\r\n"
         "SERVER: Linux UPnP/1.0 Sonos/79.1-55220 (ZPS23)\r\n"
         "USN: uuid:RINCON_000E58A0B1C201400::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n",
         notify("ssdp:alive")},
        {"leave announcement, ST not read from it",
         "NOTIFY * HTTP/1.1\r\nnt: urn:schemas-upnp-org:device:ZonePlayer:1\r\nNts: ssdp:byebye\r\n"
         "ST: urn:x\r\nUsn: uuid:RINCON_000E58A0B1C201400\r\n\r\n",
         notify("ssdp:byebye", "")},
        {"4096 bytes", padded(4096), answer("", "", "x")},
        {"4097 bytes", padded(4097), std::nullopt},
        {"a search request (our own, heard back)",
         SsdpMessage::search("239.255.255.250:1900", SsdpMessage::zonePlayer, 1), std::nullopt},
        {"other status", "HTTP/1.1 404 Not Found\r\nST: x\r\n\r\n", std::nullopt},
        {"status 2000", "HTTP/1.1 2000 OK\r\n\r\n", std::nullopt},
        {"lower-case method", "notify * HTTP/1.1\r\n\r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"NUL inside", std::string("HTTP/1.1 200 OK\r\nST: a\0b\r\n\r\n", 28), std::nullopt},
        {"line without colon", "HTTP/1.1 200 OK\r\ngarbage\r\n\r\n", std::nullopt},
        {"blank before the colon", "HTTP/1.1 200 OK\r\nST : x\r\n\r\n", std::nullopt},
        {"folded line", "HTTP/1.1 200 OK\r\nST: x\r\n y\r\n\r\n", std::nullopt},
        {"carriage return inside a line", "HTTP/1.1 200 OK\r\nST: x\ry\r\n\r\n", std::nullopt},
        {"binary", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares optionals, so a wrongly refused datagram fails the row as surely as a wrong
        // field does.
        EXPECT_EQ(SsdpMessage::read(c.datagram), c.expected) << c.what;
    }
}

TEST(SsdpMessage, SearchRequest) {
    // Compared byte for byte. The first argument only fills the HOST line, the last one becomes
    // MX, and the quotes around ssdp:discover belong to the header value.
    EXPECT_EQ(SsdpMessage::search("239.255.255.250:1900", SsdpMessage::zonePlayer, 1),
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
              "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n");
}

TEST(SpeakerSighting, TakesSpeakersWithAnIPv4Location) {
    using Change = SpeakerSighting::Change;
    // The device name has lost its "uuid:" prefix, and the address is the bare host without port
    // or path.
    const SpeakerSighting present{Change::present, "RINCON_000E58A0B1C201400", "192.168.1.20"};
    // A leave announcement needs no location and gives an empty address, while for a present
    // speaker a missing or unusable location refuses the message. The target must match exactly,
    // including its case, and something must follow "RINCON_". The loopback row shows that the
    // host need not be in a home network range.
    const struct {
        const char* what;
        SsdpMessage message;
        std::optional<SpeakerSighting> expected;
    } cases[] = {
        {"answer", answer(), present},
        {"alive", notify("ssdp:alive"), present},
        {"byebye, without a location", notify("ssdp:byebye", ""),
         SpeakerSighting{Change::leaving, present.deviceName, ""}},
        {"loopback speaker", answer("http://127.0.0.12:1400/xml/device_description.xml"),
         SpeakerSighting{Change::present, present.deviceName, "127.0.0.12"}},
        {"other announcement type", notify("ssdp:update"), std::nullopt},
        {"other device type", answer(kLocation, kDevice, "upnp:rootdevice"), std::nullopt},
        {"device type in other case", answer(kLocation, kDevice, "urn:schemas-upnp-org:device:zoneplayer:1"),
         std::nullopt},
        {"not a RINCON device", answer(kLocation, "uuid:4d696e69-444c-164e-9d41-001ec0000000"), std::nullopt},
        {"empty RINCON name", answer(kLocation, "uuid:RINCON_"), std::nullopt},
        {"no uuid scheme", answer(kLocation, "RINCON_000E58A0B1C201400"), std::nullopt},
        {"no location", answer(""), std::nullopt},
        {"host name", answer("http://living-room.local:1400/xml/device_description.xml"), std::nullopt},
        {"IPv6 host", answer("http://[fe80::1]:1400/xml/device_description.xml"), std::nullopt},
        {"multicast host", answer("http://239.255.255.250:1400/"), std::nullopt},
        {"leading zero", answer("http://192.168.01.20:1400/"), std::nullopt},
        {"not a URL", answer("192.168.1.20"), std::nullopt},
    };
    for (const auto& c : cases) {
        // A refused message yields an empty optional, so no row expects an exception.
        EXPECT_EQ(SpeakerSighting::of(c.message), c.expected) << c.what;
    }
}
