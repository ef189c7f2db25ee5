/*
 * Wraps a QSettings object and, while it is being constructed, repairs byte arrays that were typed
 * into the file by hand. The repair reads the raw lines beside QSettings, compares each candidate
 * with what QSettings made of it, and sets the value again only where they differ.
 */
#include "app/state/QSettingsStore.hpp"

#include <QFile>

#include <algorithm>

namespace kelmora {

namespace {

// A file larger than this is left to QSettings alone.
constexpr qint64 mendedFileSize = 64 * 1024 * 1024;
constexpr char byteArrayMark[] = "@ByteArray(";

bool isPlainKey(const QByteArray& key) {
    return !key.isEmpty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace

QSettingsStore::QSettingsStore() : settings_(QSettings::IniFormat, QSettings::UserScope, "Kelmora", "Kelmora") {
    mendHandTypedByteArrays();
}

QSettingsStore::QSettingsStore(const QString& fileName) : settings_(fileName, QSettings::IniFormat) {
    mendHandTypedByteArrays();
}

QVariant QSettingsStore::value(const QString& key) const {
    return settings_.value(key);
}

void QSettingsStore::setValue(const QString& key, const QVariant& value) {
    settings_.setValue(key, value);
}

void QSettingsStore::mendHandTypedByteArrays() {
    QFile file(settings_.fileName());
    if (file.size() > mendedFileSize || !file.open(QIODevice::ReadOnly)) return;
    bool topLevel = true;
    while (!file.atEnd()) {
        const auto line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            // Keys before the first section header and those under [General] are the ones
            // QSettings knows without a group prefix, so the bare key works as the name below.
            topLevel = line == "[General]";
            continue;
        }
        const auto equals = line.indexOf('=');
        if (!topLevel || equals <= 0) continue;
        const auto key = line.left(equals).trimmed();
        auto text = line.mid(equals + 1).trimmed();
        // A value in the file's own quoting begins with a double quote, so it does not match the
        // mark and is left to QSettings.
        if (!isPlainKey(key) || !text.startsWith(byteArrayMark) || text.contains('\\')) continue;
        text.remove(0, sizeof(byteArrayMark) - 1);
        if (text.endsWith(')')) text.chop(1);
        const auto name = QString::fromLatin1(key);
        const auto read = settings_.value(name);
        // A value that was read correctly is not set again, so opening an intact file causes no
        // write.
        if (read.typeId() == QMetaType::QByteArray && read.toByteArray() == text) continue;
        settings_.setValue(name, text);
    }
}

}  // namespace kelmora
