/*
 * Finds the first numbered file name that is free or already holds the given bytes, and writes the
 * bytes there if needed. An existing file is compared and never overwritten.
 */
#include "app/state/KeptCopy.hpp"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace kelmora {

namespace {

constexpr int candidates = 100;

bool holds(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly)) return false;
    return file.readAll() == bytes;
}

// Writes a new file and makes it durable; false (and no file) when any step fails.
bool create(const QString& path, const QByteArray& bytes, bool& taken) {
    QFile file(path);
    // NewOnly makes the open fail if a file appeared since keep() looked; taken then sends keep()
    // on to the next number instead of giving up.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        taken = file.exists();
        return false;
    }
    // The order matters: flush() hands Qt's buffer to the system, and fsync() can only make
    // durable what the system already has.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written) file.remove();
    return written;
}

}  // namespace

std::optional<KeptCopy> KeptCopy::keep(const QString& folder, const QString& name, const QByteArray& bytes) {
    if (!QDir().mkpath(folder)) return std::nullopt;
    for (int number = 1; number <= candidates; ++number) {
        const auto path =
            QDir(folder).filePath(number == 1 ? name + ".json" : name + "-" + QString::number(number) + ".json");
        if (QFile::exists(path)) {
            if (holds(path, bytes)) return KeptCopy{path, false};
            continue;
        }
        bool taken = false;
        if (create(path, bytes, taken)) return KeptCopy{path, true};
        if (!taken) return std::nullopt;  // the folder takes no new file
    }
    return std::nullopt;
}

}  // namespace kelmora
