#pragma once

#include "protocol/SavedSpeaker.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace kelmora {

// The stored form of the saved speakers: the UTF-8 bytes of one compact JSON array of speaker
// objects ({"address", "id", "name"}, in list order).
//
// Reading takes what it can. Each element is read on its own, so an element that is not a
// speaker, a stray comma or a value cut short costs only what cannot be read. Bytes that are not
// UTF-8 are taken as Latin-1, which is how a name typed into the settings file by hand arrives.
// Keys this version does not know stay with their entry and are written back. A value beyond
// the bounds is not read at all. Reading and writing take time in proportion to the bytes.
//
// Any thread.
class SpeakerListFormat {
public:
    // At most this many speakers and bytes are read and written, and no name or address longer
    // than maximumTextLength characters: far more than a household has, few enough that
    // reading, writing and showing the list stay quick. An entry with a longer text is not read.
    static constexpr std::size_t maximumSpeakers = 1000;
    static constexpr qsizetype maximumBytes = 256 * 1024;
    static constexpr std::size_t maximumTextLength = 256;

    struct Reading {
        enum class Outcome {
            complete,    // every element read (blanks, stray commas or Latin-1 bytes may have been mended)
            partial,     // some elements skipped, or text after the array or a value cut short
            unreadable,  // not a JSON array at all
            tooLarge,    // beyond the bounds: nothing read
        };
        Outcome outcome = Outcome::complete;
        std::vector<SavedSpeaker> speakers;
        // For each speaker, an object of the keys this version does not know, or null.
        std::vector<nlohmann::json> unknownFields;
        std::size_t skipped = 0;            // elements that could not be read
        std::vector<std::string> problems;  // one line for the log per thing skipped or mended
    };

    static Reading read(const QByteArray& bytes);
    // The compact array; `unknownFields` as read, one for each speaker. Throws SonosError when
    // the list or a name is beyond the bounds or a text is not UTF-8.
    static QByteArray write(const std::vector<SavedSpeaker>& speakers,
                            const std::vector<nlohmann::json>& unknownFields);
};

}  // namespace kelmora
