#pragma once

#include "platform/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace kelmora {

// One saved speaker. An immutable value; any thread.
struct SavedSpeaker {
    Uuid id;
    std::string address;  // IPv4, trimmed
    std::string name;     // trimmed; may be empty

    // Trims both texts; throws SonosError invalidSpeakerAddress when the
    // address is not IPv4.
    static SavedSpeaker create(const Uuid& id, std::string_view address, std::string_view name);

    friend bool operator==(const SavedSpeaker&, const SavedSpeaker&) = default;
};

// JSON form {"id": upper-case UUID text, "address": ..., "name": ...}. Reading restores the
// fields exactly as stored (no trimming, no address check) and throws nlohmann::json::exception
// on a missing key, a value of the wrong type or an id that is not a UUID text.
void to_json(nlohmann::json& json, const SavedSpeaker& speaker);
void from_json(const nlohmann::json& json, SavedSpeaker& speaker);

}  // namespace kelmora
