#pragma once

#include "app/state/SettingsStore.hpp"

#include <QSettings>

namespace kelmora {

// The store in an INI file through QSettings. Writes reach the file from the event loop soon
// after they are made, and at the latest when the store is destroyed.
//
// QSettings misreads a byte array typed into the file by hand without the file's quoting
// ("key=@ByteArray([{"a":1},{"b":2}])"): it drops the double quotes inside and splits the value
// at its commas. Opening the store reads such a value (at the top level, without backslashes)
// as the bytes between the parentheses, exactly as typed, and stores it again, so that the next
// write of the file keeps it in the file's own form.
//
// Main thread only.
class QSettingsStore final : public SettingsStore {
public:
    // The user's file: organisation and application "Kelmora" under the XDG configuration
    // directory ($XDG_CONFIG_HOME/Kelmora/Kelmora.ini).
    QSettingsStore();
    // A file of the caller's choice (tests).
    explicit QSettingsStore(const QString& fileName);

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    QString fileName() const override { return settings_.fileName(); }

    // Writes pending changes to the file now.
    void sync() { settings_.sync(); }

private:
    void mendHandTypedByteArrays();

    QSettings settings_;
};

}  // namespace kelmora
