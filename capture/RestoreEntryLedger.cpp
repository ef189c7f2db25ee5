/*
 * Finds the stream-restore entries a redirect rewrote by comparing the database before and after
 * its moves, and later writes the old devices back. Changes gather by entry name until restore has
 * used them.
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

void RestoreEntryLedger::expect(const std::string& name, const std::optional<std::string>& before,
                                const std::optional<std::string>& written) {
    // An existing change keeps its restoreTo: after moves from A to B and B to C, it holds written
    // C and restoreTo A.
    auto [change, added] = changes_.try_emplace(name, Change{written, before});
    if (!added) change->second.written = written;
}

void RestoreEntryLedger::recordMoves(PulseRequests& requests, const std::function<void()>& move) {
    const auto before = devices(requests);
    move();
    // The move has run even without a snapshot; only the noting is skipped.
    if (!before) return;
    // The server remembers a move a moment after it happened.
    requests.awaitQuiet();
    const auto after = devices(requests);
    if (!after) return;
    for (const auto& [name, device] : *after) {
        const auto previous = before->find(name);
        // A missing entry counts as one without a device.
        const std::optional<std::string> had = previous == before->end() ? std::nullopt : previous->second;
        if (had != device) expect(name, had, device);
    }
}

void RestoreEntryLedger::adoptEntriesOf(PulseRequests& requests, const std::string& device) {
    const auto current = devices(requests);
    if (!current) return;
    for (const auto& [name, entryDevice] : *current) {
        if (entryDevice == device) expect(name, std::nullopt, entryDevice);
    }
}

void RestoreEntryLedger::restore(PulseRequests& requests) {
    if (changes_.empty()) return;
    std::vector<PulseRequests::RestoreEntry> entries;
    // The changes stay noted when the database cannot be read.
    if (requests.restoreEntries(entries) != 0) return;
    std::vector<PulseRequests::RestoreEntry> repaired;
    for (auto& entry : entries) {
        const auto ours = changes_.find(entry.name);
        if (ours == changes_.end()) continue;
        const Change& change = ours->second;
        // Skips entries that someone else has changed since, and those that already hold the right
        // device.
        if (change.written != entry.device || change.restoreTo == entry.device) continue;
        entry.device = change.restoreTo;
        repaired.push_back(std::move(entry));
    }
    requests.replaceRestoreEntries(repaired);
    changes_.clear();
}

}  // namespace kelmora
