#pragma once

#include "capture/RedirectLedger.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace kelmora {

// The file that keeps the ledger of the redirect on one sound server, in the user's state
// directory ($XDG_STATE_HOME/kelmora, by default ~/.local/state/kelmora) under a name made from
// the server's address. It outlives the application and the sound server, also a logout or a
// power loss, and is removed once everything the redirect changed is back.
//
// Threads: a value; its owner's thread.
class RedirectLedgerFile {
public:
    explicit RedirectLedgerFile(std::filesystem::path path) : path_(std::move(path)) {}
    // The file for the server at `server` (the address the connection reports).
    static RedirectLedgerFile forServer(std::string_view server);

    const std::filesystem::path& path() const { return path_; }
    // Replaces the file as a whole; false when it could not be written.
    bool save(const RedirectLedger& ledger) const;
    // None when there is no readable ledger.
    std::optional<RedirectLedger> load() const;
    void remove() const;

private:
    std::filesystem::path path_;
};

}  // namespace kelmora
