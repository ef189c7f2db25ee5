/*
 * Makes saved speakers from raw text and converts them to and from JSON. Trimming and the address
 * check happen in create() alone.
 */
#include "protocol/SavedSpeaker.hpp"

#include "protocol/Ipv4Address.hpp"
#include "protocol/SonosError.hpp"
#include "protocol/TextTrim.hpp"

#include <nlohmann/json.hpp>

namespace kelmora {

SavedSpeaker SavedSpeaker::create(const Uuid& id, std::string_view address, std::string_view name) {
    const auto bareAddress = trimmed(address);
    if (!isIPv4Address(bareAddress)) throw SonosError(ErrorKind::invalidSpeakerAddress);
    return SavedSpeaker{id, std::string(bareAddress), std::string(trimmed(name))};
}

void to_json(nlohmann::json& json, const SavedSpeaker& speaker) {
    json = nlohmann::json{{"id", speaker.id.upperString()}, {"address", speaker.address}, {"name", speaker.name}};
}

void from_json(const nlohmann::json& json, SavedSpeaker& speaker) {
    // at() and get<std::string>() throw on a missing key and on a value that is not text.
    const auto idText = json.at("id").get<std::string>();
    const auto id = Uuid::fromString(idText);
    if (!id) throw nlohmann::json::other_error::create(501, "id is not a UUID: " + idText, &json);
    // The new value is complete before it is assigned, so a missing "address" or "name" throws and
    // leaves the caller's speaker unchanged.
    speaker = SavedSpeaker{*id, json.at("address").get<std::string>(), json.at("name").get<std::string>()};
}

}  // namespace kelmora
