#pragma once

#include "app/state/Settings.hpp"
#include "platform/Uuid.hpp"
#include "protocol/SavedSpeaker.hpp"

#include <QObject>

#include <optional>
#include <string_view>
#include <vector>

namespace kelmora {

// The saved speakers, in the order they were first saved, stored as a compact JSON array under
// "savedSpeakers". The list is read once, at construction; an unreadable stored value gives an
// empty list and stays as it is until the next change overwrites it. Every change writes the
// whole list and then replaces it, emitting speakersChanged(). Failures are SonosError.
//
// Main thread only.
class SpeakerLibrary : public QObject {
    Q_OBJECT

public:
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

signals:
    // After the list was replaced.
    void speakersChanged();

private:
    static std::vector<SavedSpeaker> load(const Settings& settings);
    void persist(std::vector<SavedSpeaker> list);

    Settings& settings_;
    std::vector<SavedSpeaker> speakers_;
};

}  // namespace kelmora
