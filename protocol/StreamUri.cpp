/*
 * Rewrites an MP3 stream URL into the radio form and back, and checks whether a reported URI has
 * the shape of a stream served here. isBridgeStream() first undoes the radio form, so both forms
 * pass through the same checks, then compares the parsed URL part by part.
 */
#include "protocol/StreamUri.hpp"

#include "platform/CurlUrl.hpp"
#include "platform/Uuid.hpp"

#include <vector>

namespace kelmora {

namespace {

constexpr std::string_view radioPrefix = "x-rincon-mp3radio:";

// The pieces are views into path's text and must not outlive it. Empty pieces vanish, so "/a//b/"
// gives "a" and "b".
std::vector<std::string_view> nonEmptyPieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto piece = path.substr(0, slash);
        if (!piece.empty()) pieces.push_back(piece);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return pieces;
}

}  // namespace

std::string StreamUri::forURL(std::string_view httpURL, AudioFormat format) {
    if (format != AudioFormat::mp3) return std::string(httpURL);
    const auto rest = httpURL.size() >= 5 ? httpURL.substr(5) : std::string_view();
    return std::string(radioPrefix) + std::string(rest);
}

std::string StreamUri::normalized(std::string_view uri) {
    if (uri.substr(0, radioPrefix.size()) == radioPrefix) {
        return "http:" + std::string(uri.substr(radioPrefix.size()));
    }
    return std::string(uri);
}

bool StreamUri::isBridgeStream(std::string_view uri, std::string_view host, std::uint16_t port) {
    const auto text = normalized(uri);
    const auto url = CurlUrl::parse(text);
    if (!url) return false;
    // curl reports the scheme in lower case; ours is written that way.
    if (!text.starts_with("http:") || url->scheme() != "http" || url->host() != host ||
        url->port() != std::to_string(port))
        return false;
    if (url->query() || url->fragment() || url->user() || url->password()) return false;
    const auto path = url->path();
    if (!path) return false;
    const auto pieces = nonEmptyPieces(*path);
    if (pieces.size() != 2 || !Uuid::fromString(pieces[0])) return false;
    return pieces[1] == "live.wav" || pieces[1] == "live.flac" || pieces[1] == "live.mp3";
}

}  // namespace kelmora
