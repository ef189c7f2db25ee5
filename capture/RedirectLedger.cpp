/*
 * Turns a redirect ledger into JSON text and back, so both directions must use the same keys and
 * value types. Reading is all or nothing: malformed text, another version, or a missing or
 * mistyped key gives no ledger instead of a half-filled one.
 */
#include "capture/RedirectLedger.hpp"

#include <nlohmann/json.hpp>

namespace kelmora {

namespace {

constexpr int version = 1;

using Json = nlohmann::json;

// No device is written as null, which deviceOf turns back into nullopt, so it stays distinct from
// any string.
Json deviceJson(const std::optional<std::string>& device) {
    return device ? Json(*device) : Json(nullptr);
}

std::optional<std::string> deviceOf(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

std::string RedirectLedger::toJson() const {
    Json entryList = Json::array();
    for (const auto& [name, change] : entries) {
        entryList.push_back(
            {{"name", name}, {"written", deviceJson(change.written)}, {"restoreTo", deviceJson(change.restoreTo)}});
    }
    Json document;
    document["version"] = version;
    document["owner"] = {{"boot", owner.boot}, {"pid", owner.pid}, {"started", owner.started}};
    document["realSink"] = realSink;
    document["pinned"] = pinned;
    document["entries"] = entryList;
    return document.dump(2) + "\n";
}

std::optional<RedirectLedger> RedirectLedger::fromJson(std::string_view text) {
    // With exceptions switched off, bad text yields a discarded value, which the object check
    // below turns away.
    const Json document = Json::parse(text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    try {
        if (document.at("version").get<int>() != version) return std::nullopt;
        RedirectLedger ledger;
        const Json& owner = document.at("owner");
        ledger.owner.boot = owner.at("boot").get<std::string>();
        ledger.owner.pid = owner.at("pid").get<pid_t>();
        ledger.owner.started = owner.at("started").get<std::uint64_t>();
        ledger.realSink = document.at("realSink").get<std::string>();
        ledger.pinned = document.at("pinned").get<std::vector<std::uint32_t>>();
        for (const Json& entry : document.at("entries")) {
            // Should a name occur twice, the later entry wins.
            ledger.entries[entry.at("name").get<std::string>()] =
                RestoreEntryLedger::Change{deviceOf(entry.at("written")), deviceOf(entry.at("restoreTo"))};
        }
        return ledger;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace kelmora
