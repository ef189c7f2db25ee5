/*
 * Takes a snapshot of the stream-restore entries on either side of a move and keeps the difference
 * in two maps keyed by entry name: the device last written and the device to give back. Several
 * moves can be recorded, or a dead redirect's entries adopted, before restore() rewrites what
 * still matches and empties both maps.
 */
#include "capture/RestoreEntryLedger.hpp"

#include <vector>

namespace kelmora {

std::optional<RestoreEntryLedger::Devices> RestoreEntryLedger::devices(PulseRequests& requests) {
    std::vector<PulseRequests::RestoreEntry> entries;
    if (requests.restoreEntries(entries) != 0) return std::nullopt;
    Devices found;
    for (auto& entry : entries)
        found.emplace(std::move(entry.name), std::move(entry.device));
    return found;
}

void RestoreEntryLedger::recordMoves(PulseRequests& requests, const std::function<void()>& move) {
    const auto before = devices(requests);
    move();
    // The move has run by now, so a failed snapshot costs the bookkeeping and not the move itself.
    if (!before) return;
    // The server remembers a move a moment after it happened.
    requests.awaitQuiet();
    const auto after = devices(requests);
    if (!after) return;
    for (const auto& [name, device] : *after) {
        const auto previous = before->find(name);
        const std::optional<std::string> had = previous == before->end() ? std::nullopt : previous->second;
        if (had == device) continue;
        // try_emplace() keeps the value of the first recorded move, while written_ follows the
        // latest. An entry going from "hdmi" to the capture sink and back ends with both maps at
        // "hdmi"; one that had no device ends with written_ "hdmi" and nothing to restore.
        restoreTo_.try_emplace(name, had);
        written_[name] = device;
    }
}

void RestoreEntryLedger::adoptEntriesOf(PulseRequests& requests, const std::string& device) {
    const auto current = devices(requests);
    if (!current) return;
    for (const auto& [name, entryDevice] : *current) {
        if (entryDevice != device) continue;
        restoreTo_.try_emplace(name, std::nullopt);
        written_[name] = entryDevice;
    }
}

void RestoreEntryLedger::restore(PulseRequests& requests) {
    if (written_.empty()) return;
    std::vector<PulseRequests::RestoreEntry> entries;
    if (requests.restoreEntries(entries) != 0) return;
    std::vector<PulseRequests::RestoreEntry> repaired;
    for (auto& entry : entries) {
        const auto ours = written_.find(entry.name);
        if (ours == written_.end() || ours->second != entry.device) continue;
        entry.device = restoreTo_[entry.name];
        repaired.push_back(std::move(entry));
    }
    requests.replaceRestoreEntries(repaired);
    written_.clear();
    restoreTo_.clear();
}

}  // namespace kelmora
