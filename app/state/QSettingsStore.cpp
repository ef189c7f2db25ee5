#include "app/state/QSettingsStore.hpp"

namespace kelmora {

QSettingsStore::QSettingsStore() : settings_(QSettings::IniFormat, QSettings::UserScope, "Kelmora", "Kelmora") {}

QSettingsStore::QSettingsStore(const QString& fileName) : settings_(fileName, QSettings::IniFormat) {}

QVariant QSettingsStore::value(const QString& key) const {
    return settings_.value(key);
}

void QSettingsStore::setValue(const QString& key, const QVariant& value) {
    settings_.setValue(key, value);
}

}  // namespace kelmora
