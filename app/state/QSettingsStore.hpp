#pragma once

#include "app/state/SettingsStore.hpp"

#include <QSettings>

namespace kelmora {

// The store in an INI file through QSettings. Writes reach the file from the event loop soon
// after they are made, and at the latest when the store is destroyed. Main thread only.
class QSettingsStore final : public SettingsStore {
public:
    // The user's file: organisation and application "Kelmora" under the XDG configuration
    // directory ($XDG_CONFIG_HOME/Kelmora/Kelmora.ini).
    QSettingsStore();
    // A file of the caller's choice (tests).
    explicit QSettingsStore(const QString& fileName);

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;

    QString fileName() const { return settings_.fileName(); }
    // Writes pending changes to the file now.
    void sync() { settings_.sync(); }

private:
    QSettings settings_;
};

}  // namespace kelmora
