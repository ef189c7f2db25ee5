/*
 * Starts a volume read when the view appears, and another when a change signal finds a key other
 * than the last one read.
 */
#include "app/state/VolumeReading.hpp"

namespace kelmora {

VolumeReading::VolumeReading(BridgeModel& model, Settings& settings) : model_(model), settings_(settings) {
    connect(&model_, &BridgeModel::changed, this, &VolumeReading::check);
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::targetKey) check();
    });
}

QString VolumeReading::key() const {
    return QString::fromStdString(settings_.trimmedTarget()) + (model_.bridge().active() ? "-true" : "-false");
}

void VolumeReading::setShown(bool shown) {
    shown_ = shown;
    if (!shown_) return;
    readKey_ = key();
    model_.readVolume(settings_.trimmedTarget());
}

void VolumeReading::check() {
    if (!shown_ || key() == readKey_) return;
    // Stored before the read, so a change signal raised during readVolume() finds the keys equal
    // and starts no second read.
    readKey_ = key();
    model_.readVolume(settings_.trimmedTarget());
}

}  // namespace kelmora
