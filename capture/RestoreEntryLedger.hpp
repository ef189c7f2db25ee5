#pragma once

#include "platform/PulseRequests.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kelmora {

// Keeps the sound server's stream-restore database as the user had it, across a redirect.
// Moving a stream explicitly makes the server remember the new device for it; the ledger notes
// which entries the redirect's own moves rewrote, and at the end gives each of those back the
// device it had before, but only while the entry still holds the device the redirect wrote.
// Entries made meanwhile, and every change of the user or of other programs (a volume, a mute,
// a device chosen by hand), stay as they are. Without the database it does nothing.
//
// Threads: with the mainloop's lock held, like the requests it makes.
class RestoreEntryLedger {
public:
    // Entry name → device (none: the entry names no device, or there is no such entry).
    using Devices = std::map<std::string, std::optional<std::string>>;
    // One entry the redirect rewrote: the device it wrote last, and the one the entry gets back.
    struct Change {
        std::optional<std::string> written;
        std::optional<std::string> restoreTo;
        bool operator==(const Change&) const = default;
    };
    using Changes = std::map<std::string, Change>;

    RestoreEntryLedger() = default;
    explicit RestoreEntryLedger(Changes changes) : changes_(std::move(changes)) {}

    const Changes& changes() const { return changes_; }
    // The database as it stands; none without one.
    static std::optional<Devices> devices(PulseRequests& requests);

    // Notes ahead of a move that the entry `name`, which held `before`, will hold `written`.
    void expect(const std::string& name, const std::optional<std::string>& before,
                const std::optional<std::string>& written);
    // Runs `move` and notes the entries whose device it changed as the redirect's writes; the
    // device an entry had before its first such write is the one it gets back.
    void recordMoves(PulseRequests& requests, const std::function<void()>& move);
    // Entries that already point at `device` were written by a redirect that is gone; they had
    // no device of their own as far as anything here knows.
    void adoptEntriesOf(PulseRequests& requests, const std::string& device);
    // Gives the rewritten entries their original device back, where they still hold ours.
    void restore(PulseRequests& requests);

private:
    Changes changes_;
};

}  // namespace kelmora
