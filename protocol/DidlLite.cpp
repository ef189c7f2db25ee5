/*
 * Builds the metadata by joining strings: the root element with its namespaces, one item chosen by
 * the format, then the closing tags.
 */
#include "protocol/DidlLite.hpp"

#include "protocol/XmlEscape.hpp"

namespace kelmora {

namespace {

constexpr std::string_view root =
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";

constexpr std::string_view title = "<dc:title>PC-Systemaudio</dc:title>";

}  // namespace

std::string DidlLite::metadata(std::string_view streamURI, AudioFormat format) {
    std::string text(root);
    // The MP3 item has no res element, so streamURI is not used in this branch.
    if (format == AudioFormat::mp3) {
        text += "<item id=\"R:0/0/0\" parentID=\"R:0/0\" restricted=\"true\">";
        text += title;
        text += "<upnp:class>object.item.audioItem.audioBroadcast</upnp:class>";
        text += "<desc id=\"cdudn\" nameSpace=\"urn:schemas-rinconnetworks-com:metadata-1-0/\">SA_RINCON65031_</desc>";
    } else {
        text += "<item id=\"0\" parentID=\"-1\" restricted=\"1\">";
        text += title;
        text += "<upnp:class>object.item.audioItem.musicTrack</upnp:class>";
        // The URI is escaped since a bare & in its query would make the XML malformed. The MIME
        // type comes from fixed strings that need no escaping; for FLAC the attribute reads
        // http-get:*:audio/flac:*.
        text += "<res protocolInfo=\"http-get:*:" + format.mimeType() + ":*\">" + escapeXml(streamURI) + "</res>";
    }
    text += "</item></DIDL-Lite>";
    return text;
}

}  // namespace kelmora
