#pragma once

#include "app/state/Settings.hpp"
#include "app/state/SpeakerListFormat.hpp"
#include "platform/Uuid.hpp"
#include "protocol/SavedSpeaker.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kelmora {

// The saved speakers, in the order they were first saved, stored as a compact JSON array under
// "savedSpeakers" (SpeakerListFormat). The list is read once, at construction: what can be read
// is the list, each entry that cannot be read is skipped with a line in the log. A stored value
// that was not read in full (or is beyond the bounds, and then not read at all) is kept in a file
// beside the settings, at once; until that copy exists, no change is stored. Making the copy
// gives a notice, once. Every change writes the whole list and then replaces it, emitting
// speakersChanged(). Failures are SonosError.
//
// Main thread only.
class SpeakerLibrary : public QObject {
    Q_OBJECT

public:
    // A stored list that was not read in full, and where it was kept.
    struct Notice {
        SpeakerListFormat::Reading::Outcome outcome;  // partial, unreadable or tooLarge
        std::size_t skipped = 0;                      // entries that could not be read
        QString copy;                                 // the file that holds the stored value
    };

    explicit SpeakerLibrary(Settings& settings);

    const std::vector<SavedSpeaker>& speakers() const { return speakers_; }

    // Saves a new speaker (editing absent: under a fresh id, at the end) or replaces the entry
    // with the id `editing` in place (an id not in the list is added at the end). The address is
    // trimmed and must be IPv4, and no entry with another id may have it. Returns what was
    // stored; on failure nothing changes.
    SavedSpeaker save(std::string_view address, std::string_view name, const std::optional<Uuid>& editing);
    // Drops every entry with the speaker's id and writes the list, even when none had it.
    void remove(const SavedSpeaker& speaker);
    // Adds the stored "target" with an empty name unless it is empty or some entry has exactly
    // that address. Never fails: a target that cannot be saved is left out silently.
    void includeCurrentTarget();

    // The notice, once; later calls give none.
    std::optional<Notice> takeNotice();

signals:
    // After the list was replaced.
    void speakersChanged();
    // A notice is waiting.
    void noticeReady();

private:
    // A stored value not read in full, until it is kept.
    struct Unkept {
        QByteArray bytes;
        SpeakerListFormat::Reading::Outcome outcome;
        std::size_t skipped;
    };

    void load();
    bool keepStoredValue();
    void persist(std::vector<SavedSpeaker> list, std::vector<nlohmann::json> unknownFields);

    Settings& settings_;
    std::vector<SavedSpeaker> speakers_;
    std::vector<nlohmann::json> unknownFields_;  // one for each speaker, as read
    std::optional<Unkept> unkept_;
    std::optional<Notice> notice_;
};

}  // namespace kelmora
