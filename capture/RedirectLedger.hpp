#pragma once

#include "capture/RestoreEntryLedger.hpp"
#include "platform/ProcessIdentity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmora {

// What a redirect of the desktop's sound changed on one sound server, and so what putting it
// back needs, also after the redirect's process or the server died: the sink that was the
// default, the streams pinned to it that were moved, and the stream-restore entries rewritten.
//
// Threads: a value; any thread.
struct RedirectLedger {
    ProcessIdentity owner;
    std::string realSink;
    // The streams (sink inputs) that stayed on the real sink when the default moved away: pinned
    // to it by the user, so they go back to it pinned.
    std::vector<std::uint32_t> pinned;
    RestoreEntryLedger::Changes entries;

    bool operator==(const RedirectLedger&) const = default;

    std::string toJson() const;
    // None for text that is no ledger of this version.
    static std::optional<RedirectLedger> fromJson(std::string_view text);
};

}  // namespace kelmora
