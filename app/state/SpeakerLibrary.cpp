#include "app/state/SpeakerLibrary.hpp"

#include "protocol/SonosError.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace kelmora {

SpeakerLibrary::SpeakerLibrary(Settings& settings) : settings_(settings), speakers_(load(settings)) {}

SavedSpeaker SpeakerLibrary::save(std::string_view address, std::string_view name, const std::optional<Uuid>& editing) {
    const auto candidate = SavedSpeaker::create(editing ? *editing : Uuid::random(), address, name);
    const bool taken = std::any_of(speakers_.begin(), speakers_.end(), [&](const SavedSpeaker& speaker) {
        return speaker.address == candidate.address && speaker.id != candidate.id;
    });
    if (taken) throw SonosError(ErrorKind::addressAlreadySaved);

    auto list = speakers_;
    const auto edited =
        std::find_if(list.begin(), list.end(), [&](const SavedSpeaker& speaker) { return speaker.id == candidate.id; });
    if (edited != list.end()) {
        *edited = candidate;
    } else {
        list.push_back(candidate);
    }
    persist(std::move(list));
    return candidate;
}

void SpeakerLibrary::remove(const SavedSpeaker& speaker) {
    auto list = speakers_;
    std::erase_if(list, [&](const SavedSpeaker& each) { return each.id == speaker.id; });
    persist(std::move(list));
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

// Anything but a JSON array of readable speakers gives an empty list.
std::vector<SavedSpeaker> SpeakerLibrary::load(const Settings& settings) {
    const auto bytes = settings.savedSpeakers();
    if (!bytes) return {};
    try {
        const auto json = nlohmann::json::parse(bytes->begin(), bytes->end());
        if (!json.is_array()) return {};
        return json.get<std::vector<SavedSpeaker>>();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

void SpeakerLibrary::persist(std::vector<SavedSpeaker> list) {
    std::string bytes;
    try {
        bytes = nlohmann::json(list).dump();
    } catch (const nlohmann::json::exception&) {
        // dump() refuses texts that are not UTF-8.
        throw SonosError(ErrorKind::speakersNotSaved);
    }
    settings_.setSavedSpeakers(QByteArray::fromStdString(bytes));
    speakers_ = std::move(list);
    emit speakersChanged();
}

}  // namespace kelmora
