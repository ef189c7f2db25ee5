#pragma once

#include <QString>

#include <sys/types.h>

#include <optional>

namespace kelmora {

// The directory of one user alone for the application's socket: $XDG_RUNTIME_DIR, or where it
// is unset or not private, "kelmora-<uid>" in the temporary directory, created with mode 0700.
// A directory counts only when it is one (not a link to one), belongs to the user and lets
// nobody else in. Main thread only.
class PrivateRuntimeDirectory {
public:
    // None when neither directory is private.
    static std::optional<QString> of(uid_t user);
    static bool isPrivate(const QString& path, uid_t user);
};

}  // namespace kelmora
