#pragma once

#include "app/BridgeModel.hpp"
#include "app/BusyIndicator.hpp"
#include "app/Settings.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

namespace kelmora {

// The group volume of the stored target. While the controller holds a volume for exactly that
// target: a slider over 0…100 that sends every value it is moved to, and the value in percent.
// Otherwise a message: in the panel the volume error (or "Sonos-Lautstärke") with a progress
// indicator while reading, or "Erneut lesen" for a valid target; in the dashboard "Wird
// gelesen …", the error or "Nicht verfügbar" with "Aktualisieren". Main thread only.
class VolumeRow : public QWidget {
    Q_OBJECT

public:
    enum class Variant { panel, dashboard };

    VolumeRow(BridgeModel& model, Settings& settings, Variant variant = Variant::panel, QWidget* parent = nullptr);

    // True while the slider form is shown.
    bool showsSlider() const { return !slider_.isHidden(); }
    QSlider& slider() { return slider_; }
    const QLabel& value() const { return value_; }
    const QLabel& message() const { return message_; }
    // "Erneut lesen" or "Aktualisieren".
    QPushButton& reread() { return reread_; }
    bool showsProgress() const { return !progress_.isHidden(); }

private:
    void refresh();
    void moved(int value);

    BridgeModel& model_;
    Settings& settings_;
    Variant variant_;
    QHBoxLayout row_;
    QLabel icon_;
    QLabel caption_;
    QSlider slider_;
    QLabel value_;
    QLabel message_;
    BusyIndicator progress_;
    QPushButton reread_;
};

}  // namespace kelmora
