#pragma once

#include <QString>
#include <QVariant>

namespace kelmora {

// A persistent per-user store of values by key. Main thread only.
class SettingsStore {
public:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    virtual ~SettingsStore() = default;

    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // The file that holds the values; copies of values are kept beside it.
    virtual QString fileName() const = 0;
};

}  // namespace kelmora
