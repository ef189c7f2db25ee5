/*
 * Turns a received SSDP datagram into a SsdpMessage and builds the search request that asks for
 * one. read() walks the datagram once through LineReader: kindOf() judges the start line first,
 * and the kind it finds decides which headers count. The helpers work on views into the datagram,
 * so no header text is copied until keepFirst() stores a value.
 */
#include "protocol/SsdpMessage.hpp"

#include <algorithm>
#include <cctype>

namespace kelmora {

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 0x7F can be,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view withoutBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "HTTP/1.1 200 OK" (any reason phrase, or none) or "NOTIFY * HTTP/1.1"; HTTP/1.0 as well.
std::optional<SsdpMessage::Kind> kindOf(std::string_view startLine) {
    for (std::string_view version : {"HTTP/1.1", "HTTP/1.0"}) {
        if (startLine == std::string("NOTIFY * ").append(version)) return SsdpMessage::Kind::notify;
        const auto status = std::string(version).append(" 200");
        // A space or the end must follow the code, so "HTTP/1.1 200" passes and "HTTP/1.1 2000"
        // does not.
        if (startLine.substr(0, status.size()) == status &&
            (startLine.size() == status.size() || startLine[status.size()] == ' ')) {
            return SsdpMessage::Kind::searchResponse;
        }
    }
    return std::nullopt;
}

class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    // The next line without its CRLF (or bare LF); none at the end of the text.
    std::optional<std::string_view> next() {
        if (done_) return std::nullopt;
        const auto end = rest_.find('\n');
        // Without a further LF, end is npos and substr takes all that is left. Text ending in LF
        // therefore yields one last empty line.
        std::string_view line = rest_.substr(0, end);
        if (end == std::string_view::npos) {
            done_ = true;
        } else {
            rest_.remove_prefix(end + 1);
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

// The flag, not an empty field, marks a header as seen, so an empty first value also shuts out
// later ones.
void keepFirst(std::string& field, std::string_view value, bool& seen) {
    if (seen) return;
    field = value;
    seen = true;
}

}  // namespace

std::optional<SsdpMessage> SsdpMessage::read(std::string_view datagram) {
    if (datagram.size() > maxSize || datagram.find('\0') != std::string_view::npos) return std::nullopt;
    LineReader lines(datagram);
    const auto startLine = lines.next();
    const auto kind = kindOf(startLine.value_or(""));
    if (!kind) return std::nullopt;

    SsdpMessage message;
    message.kind = *kind;
    bool seenLocation = false, seenUsn = false, seenTarget = false, seenNts = false;
    while (const auto line = lines.next()) {
        if (line->empty()) break;  // end of the headers; SSDP messages carry no body
        const auto colon = line->find(':');
        if (colon == std::string_view::npos || line->find('\r') != std::string_view::npos) return std::nullopt;
        const auto name = withoutBlanks(line->substr(0, colon));
        const auto value = withoutBlanks(line->substr(colon + 1));
        // Trimming cuts both ends, so a blank before the name is refused as well. "USN : x" has
        // its colon at 4 but a name of 3 characters.
        if (name.empty() || name.size() != colon) return std::nullopt;  // no blank before the colon

        if (sameLetters(name, "LOCATION")) {
            keepFirst(message.location, value, seenLocation);
        } else if (sameLetters(name, "USN")) {
            // "uuid:A::upnp:rootdevice" becomes "uuid:A"; without "::" find gives npos and the
            // whole value stays.
            keepFirst(message.usn, withoutBlanks(value.substr(0, value.find("::"))), seenUsn);
        } else if (sameLetters(name, *kind == Kind::notify ? "NT" : "ST")) {
            keepFirst(message.target, value, seenTarget);
        } else if (*kind == Kind::notify && sameLetters(name, "NTS")) {
            keepFirst(message.nts, value, seenNts);
        }
    }
    return message;
}

// The blank line at the end closes the headers; no body follows.
std::string SsdpMessage::search(std::string_view host, std::string_view target, int maxWaitSeconds) {
    return std::string("M-SEARCH * HTTP/1.1\r\nHOST: ")
        .append(host)
        .append("\r\nMAN: \"ssdp:discover\"\r\nMX: ")
        .append(std::to_string(maxWaitSeconds))
        .append("\r\nST: ")
        .append(target)
        .append("\r\n\r\n");
}

}  // namespace kelmora
