/*
 * Checks the text the Sonos client sends and reads as pure string functions, with no speaker or
 * event loop. Expected texts are mostly written out by hand, so a change of a single byte in an
 * envelope or a metadata item fails here. SonosClientTest builds its expectations with these same
 * functions and therefore relies on this file for the actual bytes. Tables of input and result
 * cover the two recognisers, for stream URIs and for volume numbers.
 */
#include "protocol/DidlLite.hpp"
#include "protocol/GroupVolumeText.hpp"
#include "protocol/SoapEnvelope.hpp"
#include "protocol/SonosClient.hpp"
#include "protocol/StreamUri.hpp"
#include "protocol/XmlEscape.hpp"

#include <gtest/gtest.h>

using namespace kelmora;

namespace {

// Lower-case on purpose: the table for isBridgeStream varies its case and its length.
const std::string streamId = "0f8fad5b-d9cb-469f-a165-70867728950e";

}  // namespace

TEST(SoapEnvelope, BodyAndHeaderOfOneActionByteForByte) {
    EXPECT_EQ(SoapEnvelope::body("AVTransport", "Play", {{"InstanceID", "0"}, {"Speed", "1"}}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
              "<u:Play xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
              "<InstanceID>0</InstanceID><Speed>1</Speed></u:Play></s:Body></s:Envelope>");
    // The double quotes belong to the header value itself.
    EXPECT_EQ(SoapEnvelope::soapAction("AVTransport", "Play"), "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"");
    // An action without arguments still gets separate opening and closing tags, not a self-closing
    // one.
    EXPECT_EQ(SoapEnvelope::body("ZoneGroupTopology", "GetZoneGroupState", {}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
              "<u:GetZoneGroupState xmlns:u=\"urn:schemas-upnp-org:service:ZoneGroupTopology:1\">"
              "</u:GetZoneGroupState></s:Body></s:Envelope>");
}

TEST(SoapEnvelope, EscapesValuesAmpersandFirstAndLeavesQuotesAndNames) {
    // Text that already looks escaped is escaped again, so the receiver decodes it to exactly what
    // was passed in. The ampersand has to be replaced first: done last, it would turn "<" into
    // "&lt;" and then into "&amp;lt;".
    EXPECT_EQ(escapeXml("&lt;"), "&amp;lt;");
    EXPECT_EQ(escapeXml("a<b>&\"'"), "a&lt;b&gt;&amp;\"'");
    // Only values are escaped. The argument name goes into both tags as it is, so a caller must
    // pass names that are already valid XML.
    const auto body = SoapEnvelope::body("AVTransport", "X", {{"N&<", "&lt;\"q\""}});
    EXPECT_NE(body.find("<N&<>&amp;lt;\"q\"</N&<>"), std::string::npos) << body;
}

TEST(SoapEnvelope, ControlPathRule) {
    // AVTransport and GroupRenderingControl live below /MediaRenderer, while ZoneGroupTopology has
    // no such prefix.
    EXPECT_EQ(SoapEnvelope::controlPath("AVTransport"), "/MediaRenderer/AVTransport/Control");
    EXPECT_EQ(SoapEnvelope::controlPath("GroupRenderingControl"), "/MediaRenderer/GroupRenderingControl/Control");
    EXPECT_EQ(SoapEnvelope::controlPath("ZoneGroupTopology"), "/ZoneGroupTopology/Control");
    EXPECT_EQ(SoapEnvelope::controlPath("RenderingControl"), "/RenderingControl/Control");
}

TEST(DidlLite, Mp3IsTheFixedBroadcastItem) {
    // The URI passed in leaves no trace in the expected text. For MP3 the metadata is constant,
    // which is why its length can be pinned below and again in SonosClientTest after a round trip
    // through the speaker.
    const auto text = DidlLite::metadata("x-rincon-mp3radio://h/&", AudioFormat::mp3);
    EXPECT_EQ(text,
              "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
              "<item id=\"R:0/0/0\" parentID=\"R:0/0\" restricted=\"true\"><dc:title>PC-Systemaudio</dc:title>"
              "<upnp:class>object.item.audioItem.audioBroadcast</upnp:class>"
              "<desc id=\"cdudn\" nameSpace=\"urn:schemas-rinconnetworks-com:metadata-1-0/\">SA_RINCON65031_</desc>"
              "</item></DIDL-Lite>");
    EXPECT_EQ(text.size(), 426u);
}

TEST(DidlLite, WavAndFlacCarryTheEscapedUriAsResource) {
    // The query puts "&", "<" and ">" into the resource. They are escaped once here; setStream
    // escapes the whole item again when it becomes a SOAP argument.
    const auto uri = "http://192.168.1.5:8765/" + streamId + "/live.flac?a=1&b=<2>";
    EXPECT_EQ(DidlLite::metadata(uri, AudioFormat::flac),
              "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
              "<item id=\"0\" parentID=\"-1\" restricted=\"1\"><dc:title>PC-Systemaudio</dc:title>"
              "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
              "<res protocolInfo=\"http-get:*:audio/flac:*\">http://192.168.1.5:8765/" +
                  streamId + "/live.flac?a=1&amp;b=&lt;2&gt;</res></item></DIDL-Lite>");
    // WAV differs from FLAC in the MIME type of the resource.
    EXPECT_NE(DidlLite::metadata(uri, AudioFormat::wav).find("protocolInfo=\"http-get:*:audio/wav:*\""),
              std::string::npos);
}

TEST(StreamUri, FormsAndNormalisation) {
    const auto url = "http://192.168.1.5:8765/" + streamId + "/live.mp3";
    // Only MP3 gets another scheme; host, port and path stay. WAV and FLAC URLs pass through
    // unchanged.
    EXPECT_EQ(SonosClient::streamURI(url, AudioFormat::mp3),
              "x-rincon-mp3radio://192.168.1.5:8765/" + streamId + "/live.mp3");
    EXPECT_EQ(SonosClient::streamURI(url, AudioFormat::wav), url);
    EXPECT_EQ(SonosClient::streamURI(url, AudioFormat::flac), url);
    // Normalising undoes the MP3 form, so both spellings of one stream compare equal. Foreign
    // schemes and an empty string come back untouched, and the prefix is matched case-sensitively.
    EXPECT_EQ(StreamUri::normalized(SonosClient::streamURI(url, AudioFormat::mp3)), url);
    EXPECT_EQ(StreamUri::normalized("x-sonos-spotify:abc"), "x-sonos-spotify:abc");
    EXPECT_EQ(StreamUri::normalized("X-RINCON-MP3RADIO://a"), "X-RINCON-MP3RADIO://a");
    EXPECT_EQ(StreamUri::normalized(""), "");
}

TEST(StreamUri, RecognisesOnlyThisApplicationsStreamsOnHostAndPort) {
    const std::string base = "http://192.168.1.5:8765/";
    const std::pair<std::string, bool> cases[] = {
        {base + streamId + "/live.flac", true},
        {base + streamId + "/live.wav", true},
        {"x-rincon-mp3radio://192.168.1.5:8765/" + streamId + "/live.mp3", true},
        {base + "0F8FAD5B-D9CB-469F-A165-70867728950E/live.mp3", true},
        {"http://192.168.1.5:8765//" + streamId + "//live.flac", true},
        {"http://192.168.1.5:8766/" + streamId + "/live.flac", false},
        {"http://192.168.1.6:8765/" + streamId + "/live.flac", false},
        {"http://192.168.1.5/" + streamId + "/live.flac", false},
        {"https://192.168.1.5:8765/" + streamId + "/live.flac", false},
        {"HTTP://192.168.1.5:8765/" + streamId + "/live.flac", false},
        {base + streamId + "/live.ogg", false},
        {base + streamId + "/LIVE.flac", false},
        {base + streamId + "/live.flac?x=1", false},
        {base + streamId + "/live.flac#f", false},
        {"http://u:p@192.168.1.5:8765/" + streamId + "/live.flac", false},
        {base + "a/" + streamId + "/live.flac", false},
        {base + "a/../" + streamId + "/live.flac", false},
        {"http://192.168.001.005:8765/" + streamId + "/live.flac", false},
        {base + "0f8fad5b-d9cb-469f-a165-70867728950/live.flac", false},
        {base + "live.flac", false},
        {"x-sonos-spotify:spotify%3atrack", false},
        {"", false},
    };
    for (const auto& [uri, expected] : cases)
        EXPECT_EQ(StreamUri::isBridgeStream(uri, "192.168.1.5", 8765), expected) << uri;
}

TEST(GroupVolumeText, AcceptsSignedDecimalsFrom0To100) {
    // An empty pair of braces means no value. Signs and leading zeros are fine as long as the
    // number lands in 0 to 100, so "-0" gives 0 and "007" gives 7. Blanks, fractions and trailing
    // characters reject the whole text. The last two rows demand that huge numbers are refused
    // too, without wrapping into the range or throwing.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"100", 100},
        {"+42", 42},
        {"42", 42},
        {"-0", 0},
        {"007", 7},
        {"101", {}},
        {"-1", {}},
        {"", {}},
        {"+", {}},
        {"4 2", {}},
        {" 42", {}},
        {"42.0", {}},
        {"0x10", {}},
        {"++1", {}},
        {"abc", {}},
        {"99999999999999999999999", {}},
        {"9223372036854775807", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseGroupVolume(text), expected) << '"' << text << '"';
}
