/*
 * Turns the stored bytes into speakers and speakers into bytes again. Reading goes in steps: the
 * size is checked, the bytes become UTF-8 text, the opening bracket is looked for, and what
 * follows is cut into elements that the JSON parser sees one by one. The steps fill one shared
 * Reading, which starts as complete and is marked down when something is lost. Writing is strict
 * where reading is lenient: it throws rather than leave something out.
 */
#include "app/state/SpeakerListFormat.hpp"

#include "protocol/SonosError.hpp"

#include <algorithm>

namespace kelmora {

namespace {

using Reading = SpeakerListFormat::Reading;

// The length of the well-formed UTF-8 sequence at `at`, or 0 when there is none.
std::size_t sequenceLength(const QByteArray& bytes, qsizetype at) {
    // Through unsigned char, since plain char may be signed: 0xBC would then compare as -68 and
    // fail the range tests below.
    const auto byte = [&](qsizetype index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; 0x80 to
    // 0xBF only continue a sequence, so as a lead they end in the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // Checked before a following byte is read, so a sequence cut off by the end of the bytes gives
    // 0 instead of an index past them.
    if (bytes.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (qsizetype next = at + 2; next < at + length; ++next)
        if (byte(next) < 0x80 || byte(next) > 0xBF) return 0;
    return static_cast<std::size_t>(length);
}

// The bytes as UTF-8 text: well-formed sequences as they are, any other byte as the Latin-1
// character it is. QSettings hands over a name typed by hand as "Küche" in the file as Latin-1.
std::string utf8Text(const QByteArray& bytes, Reading& reading) {
    std::string text;
    text.reserve(static_cast<std::size_t>(bytes.size()));
    bool mended = false;
    for (qsizetype at = 0; at < bytes.size();) {
        const auto length = sequenceLength(bytes, at);
        if (length > 0) {
            text.append(bytes.constData() + at, length);
            at += static_cast<qsizetype>(length);
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        // The two-byte form of U+0080 to U+00FF: 0xFC (ü) becomes 0xC3 0xBC. ASCII does not get
        // here, its length being 1.
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        mended = true;
    }
    if (mended) reading.problems.push_back("bytes that are not UTF-8 were read as Latin-1");
    return text;
}

// Characters of UTF-8 text: the bytes that begin one.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipBlanks(const std::string& text, std::size_t at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// Where the element starting at `at` ends: at the comma or bracket after it at its own level, or
// at the end of the text when the text ends inside it. Only strings and brackets are followed;
// the parser judges the rest.
std::size_t elementEnd(const std::string& text, std::size_t at) {
    int depth = 0;
    for (; at < text.size(); ++at) {
        switch (text[at]) {
            case '"':
                // Brackets and commas inside a string do not count. A backslash takes the next
                // character with it, so an escaped quote does not end the string.
                for (++at; at < text.size() && text[at] != '"'; ++at)
                    if (text[at] == '\\') ++at;
                if (at >= text.size()) return text.size();
                break;
            case '[':
            case '{':
                ++depth;
                break;
            case ']':
            case '}':
                if (depth == 0) return at;
                --depth;
                break;
            case ',':
                // In {"a":[1,2]},5 the first comma is at depth 2 and is passed over; the second,
                // at depth 0, ends the element.
                if (depth == 0) return at;
                break;
            default:
                break;
        }
    }
    return text.size();
}

void skip(Reading& reading, std::size_t element, const std::string& why) {
    ++reading.skipped;
    reading.outcome = Reading::Outcome::partial;
    reading.problems.push_back("entry " + std::to_string(element + 1) + " skipped: " + why);
}

void readElement(std::string_view text, std::size_t element, Reading& reading) {
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) return skip(reading, element, "not JSON");
    if (!json.is_object()) return skip(reading, element, "not an object");
    SavedSpeaker speaker;
    try {
        speaker = json.get<SavedSpeaker>();
    } catch (const nlohmann::json::exception& error) {
        return skip(reading, element, error.what());
    }
    if (characters(speaker.name) > SpeakerListFormat::maximumTextLength ||
        characters(speaker.address) > SpeakerListFormat::maximumTextLength) {
        return skip(reading, element, "a text longer than the characters that are read");
    }
    // What is left without the known keys is what write() puts back: an entry with "volume":5
    // beside them leaves {"volume":5}. Null stands in when nothing is left, which keeps one item
    // for each speaker.
    for (const char* known : {"id", "address", "name"})
        json.erase(known);
    reading.speakers.push_back(std::move(speaker));
    reading.unknownFields.push_back(json.empty() ? nlohmann::json() : std::move(json));
}

// The elements of the array that starts at `at`, each on its own.
void readElements(const std::string& text, std::size_t at, Reading& reading) {
    std::size_t element = 0;
    for (;;) {
        at = skipBlanks(text, at);
        if (at == text.size()) {
            reading.outcome = Reading::Outcome::partial;
            reading.problems.push_back("the list ends without its closing bracket");
            return;
        }
        if (text[at] == ']') break;
        if (text[at] == ',') {
            reading.problems.push_back("a stray comma was passed over");
            ++at;
            continue;
        }
        const auto end = elementEnd(text, at);
        // The closing bracket and the comma were handled above, so a brace is the one character
        // that stops elementEnd() at once; without the step past it the loop would stand still.
        if (end == at) {  // a closing brace of its own
            skip(reading, element++, "unexpected '" + std::string(1, text[at]) + "'");
            ++at;
            continue;
        }
        if (element == SpeakerListFormat::maximumSpeakers) {
            // The fresh Reading drops the speakers and problems gathered so far, so the caller
            // gets nothing rather than the first part of a list that is too long.
            reading = Reading{Reading::Outcome::tooLarge, {}, {}, 0, {"more speakers than are read"}};
            return;
        }
        readElement(std::string_view(text).substr(at, end - at), element++, reading);
        at = skipBlanks(text, end);
        // Takes the one comma that belongs to the element, so [1,2] has no stray comma and in
        // [1,,2] the second one is.
        if (at < text.size() && text[at] == ',') ++at;
    }
    if (skipBlanks(text, at + 1) != text.size()) {
        reading.outcome = Reading::Outcome::partial;
        reading.problems.push_back("text after the list was not read");
    }
}

}  // namespace

SpeakerListFormat::Reading SpeakerListFormat::read(const QByteArray& bytes) {
    if (bytes.size() > maximumBytes) return {Reading::Outcome::tooLarge, {}, {}, 0, {"more bytes than are read"}};
    Reading reading;
    const auto text = utf8Text(bytes, reading);
    // A byte order mark is not a blank to skipBlanks(); left in place it would be the first
    // character and make the value unreadable.
    auto at = skipBlanks(text, text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    if (at == text.size()) return reading;  // an empty value holds no speakers
    if (text[at] != '[') {
        reading.outcome = Reading::Outcome::unreadable;
        reading.problems.push_back("the value is not a list");
        return reading;
    }
    readElements(text, at + 1, reading);
    return reading;
}

QByteArray SpeakerListFormat::write(const std::vector<SavedSpeaker>& speakers,
                                    const std::vector<nlohmann::json>& unknownFields) {
    if (speakers.size() > maximumSpeakers) {
        throw SonosError(Failure{.kind = ErrorKind::tooManySpeakers, .code = std::to_string(maximumSpeakers)});
    }
    auto array = nlohmann::json::array();
    for (std::size_t index = 0; index < speakers.size(); ++index) {
        if (characters(speakers[index].name) > maximumTextLength) {
            throw SonosError(Failure{.kind = ErrorKind::speakerNameTooLong, .code = std::to_string(maximumTextLength)});
        }
        // The two lists run side by side; at() throws std::out_of_range when unknownFields is the
        // shorter one.
        const auto& unknown = unknownFields.at(index);
        auto object = unknown.is_object() ? unknown : nlohmann::json::object();
        // The speaker's own keys go in last and win over equal ones among the unknown fields.
        object.update(nlohmann::json(speakers[index]));
        array.push_back(std::move(object));
    }
    std::string text;
    try {
        text = array.dump();
    } catch (const nlohmann::json::exception&) {
        // dump() refuses texts that are not UTF-8.
        throw SonosError(ErrorKind::speakersNotSaved);
    }
    // Measured on the finished text, as read() measures the stored bytes, so what is written here
    // is not refused there for its size.
    if (text.size() > static_cast<std::size_t>(maximumBytes)) {
        throw SonosError(ErrorKind::speakerListTooLarge);
    }
    return QByteArray::fromStdString(text);
}

}  // namespace kelmora
