#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmora {

// A stored value kept in a file of its own before it is replaced, so that nothing the user
// wrote is lost: "<name>.json" in the given folder, or "<name>-2.json", "<name>-3.json" … when
// an earlier copy of other bytes is there. A file holding the same bytes already is the copy.
// Readable by the user alone. Any thread.
struct KeptCopy {
    QString path;
    bool made = false;  // false: the same bytes were kept before

    // None when no copy could be written (the folder read-only, the disk full …).
    static std::optional<KeptCopy> keep(const QString& folder, const QString& name, const QByteArray& bytes);
};

}  // namespace kelmora
