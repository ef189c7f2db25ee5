/*
 * Holds the saved speakers in memory and writes the whole list back to the settings on each
 * change. Two parallel vectors carry the speakers and the fields that the reader did not know;
 * index i in one belongs to index i in the other. Changes are prepared on copies and pass through
 * persist(), which first makes sure that a stored value not read in full has been copied to a
 * file.
 */
#include "app/state/SpeakerLibrary.hpp"

#include "app/state/KeptCopy.hpp"
#include "protocol/SonosError.hpp"

#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace kelmora {

SpeakerLibrary::SpeakerLibrary(Settings& settings) : settings_(settings) {
    load();
}

SavedSpeaker SpeakerLibrary::save(std::string_view address, std::string_view name, const std::optional<Uuid>& editing) {
    const auto candidate = SavedSpeaker::create(editing ? *editing : Uuid::random(), address, name);
    // The speaker's own id is left out, so an edit that keeps the address is not taken for a
    // duplicate.
    const bool taken = std::any_of(speakers_.begin(), speakers_.end(), [&](const SavedSpeaker& speaker) {
        return speaker.address == candidate.address && speaker.id != candidate.id;
    });
    if (taken) throw SonosError(ErrorKind::addressAlreadySaved);

    // Working on copies leaves the members as they were if persist() throws.
    auto list = speakers_;
    auto unknownFields = unknownFields_;
    const auto edited =
        std::find_if(list.begin(), list.end(), [&](const SavedSpeaker& speaker) { return speaker.id == candidate.id; });
    if (edited != list.end()) {
        *edited = candidate;
    } else {
        list.push_back(candidate);
        // The empty entry keeps both vectors the same length. An edited speaker stays at its index
        // and so keeps its unknown fields.
        unknownFields.emplace_back();
    }
    persist(std::move(list), std::move(unknownFields));
    return candidate;
}

void SpeakerLibrary::remove(const SavedSpeaker& speaker) {
    std::vector<SavedSpeaker> list;
    std::vector<nlohmann::json> unknownFields;
    for (std::size_t index = 0; index < speakers_.size(); ++index) {
        if (speakers_[index].id == speaker.id) continue;
        list.push_back(speakers_[index]);
        unknownFields.push_back(unknownFields_[index]);
    }
    persist(std::move(list), std::move(unknownFields));
}

void SpeakerLibrary::includeCurrentTarget() {
    const auto target = settings_.target();
    if (target.empty()) return;
    const bool listed = std::any_of(speakers_.begin(), speakers_.end(),
                                    [&](const SavedSpeaker& speaker) { return speaker.address == target; });
    if (listed) return;
    try {
        save(target, "", std::nullopt);
    } catch (...) {
        // An invalid or duplicate address, or a list that cannot be written: left out.
    }
}

std::optional<SpeakerLibrary::Notice> SpeakerLibrary::takeNotice() {
    // Hands the notice over once. One raised by load() is emitted while the constructor runs,
    // before anyone can connect, so it waits here to be fetched.
    return std::exchange(notice_, std::nullopt);
}

void SpeakerLibrary::load() {
    const auto stored = settings_.savedSpeakers();
    if (!stored) return;
    auto reading = SpeakerListFormat::read(*stored);
    for (const auto& problem : reading.problems)
        qWarning("Saved speakers in %s: %s", qPrintable(settings_.fileName()), problem.c_str());
    speakers_ = std::move(reading.speakers);
    unknownFields_ = std::move(reading.unknownFields);
    if (reading.outcome == SpeakerListFormat::Reading::Outcome::complete) return;
    unkept_ = Unkept{*stored, reading.outcome, reading.skipped};
    keepStoredValue();
}

// True once the stored value that was not read in full lies in a file beside the settings.
bool SpeakerLibrary::keepStoredValue() {
    // Nothing is pending after a complete reading or once a copy exists. After a failed attempt
    // unkept_ stays set, and the next persist() tries again.
    if (!unkept_) return true;
    const auto folder = QFileInfo(settings_.fileName()).absolutePath();
    const auto copy = KeptCopy::keep(folder, "savedSpeakers", unkept_->bytes);
    if (!copy) {
        qWarning("Saved speakers: no copy of the stored list could be written in %s; it is not replaced",
                 qPrintable(folder));
        return false;
    }
    qWarning("Saved speakers: the stored list is kept in %s", qPrintable(copy->path));
    // Until the list is changed, every start reads the same incomplete value and finds the earlier
    // copy; the user is told only when the copy is new.
    if (copy->made) {
        notice_ = Notice{unkept_->outcome, unkept_->skipped, copy->path};
        emit noticeReady();
    }
    unkept_.reset();
    return true;
}

void SpeakerLibrary::persist(std::vector<SavedSpeaker> list, std::vector<nlohmann::json> unknownFields) {
    const auto bytes = SpeakerListFormat::write(list, unknownFields);
    // Must come before setSavedSpeakers(), which replaces the only stored original. The members
    // follow after the write and before the signal, so listeners that call speakers() get the new
    // list.
    if (!keepStoredValue()) throw SonosError(ErrorKind::speakersNotSaved);
    settings_.setSavedSpeakers(bytes);
    speakers_ = std::move(list);
    unknownFields_ = std::move(unknownFields);
    emit speakersChanged();
}

}  // namespace kelmora
