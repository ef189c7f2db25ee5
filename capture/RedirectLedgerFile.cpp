/*
 * Gives each server address its own ledger path in the user's state directory, and saves, loads or
 * removes the ledger there. Loading gives none both for a file that cannot be read and for text
 * that does not parse as a ledger.
 */
#include "capture/RedirectLedgerFile.hpp"

#include "platform/AtomicFile.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kelmora {

namespace {

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

std::filesystem::path stateDirectory() {
    // A relative path is ignored like an unset variable, so the location never depends on the
    // working directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
        return std::filesystem::path(state) / "kelmora";
    }
    return homeDirectory() / ".local" / "state" / "kelmora";
}

// FNV-1a, 64 bit: a short, stable file name for any address.
std::string nameOf(std::string_view server) {
    std::uint64_t hash = 14695981039346656037ull;
    // Unsigned, so that bytes above 127 are not sign-extended into the upper bits of the hash.
    for (const unsigned char c : server) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    constexpr std::array<char, 17> digits{"0123456789abcdef"};
    std::string name = "redirect-";
    // Sixteen digits, highest first and with leading zeros, so all names have the same length.
    for (int shift = 60; shift >= 0; shift -= 4)
        name += digits[(hash >> shift) & 0xf];
    return name + ".json";
}

}  // namespace

RedirectLedgerFile RedirectLedgerFile::forServer(std::string_view server) {
    return RedirectLedgerFile(stateDirectory() / nameOf(server));
}

bool RedirectLedgerFile::save(const RedirectLedger& ledger) const {
    return atomic_file::write(path_, ledger.toJson());
}

std::optional<RedirectLedger> RedirectLedgerFile::load() const {
    const auto text = atomic_file::read(path_);
    if (!text) return std::nullopt;
    return RedirectLedger::fromJson(*text);
}

void RedirectLedgerFile::remove() const {
    atomic_file::remove(path_);
}

}  // namespace kelmora
