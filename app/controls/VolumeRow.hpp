#pragma once

#include "app/look/BusyIndicator.hpp"
#include "app/look/FlatButton.hpp"
#include "app/look/SymbolLabel.hpp"
#include "app/look/TabularLabel.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <memory>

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

    // Its parts: "volumeSlider", "volumeValue", "volumeMessage", "volumeProgress" and
    // "volumeReread" ("Erneut lesen" or "Aktualisieren").

private:
    void refresh();
    void moved(int value);

    BridgeModel& model_;
    Settings& settings_;
    Variant variant_;
    QHBoxLayout row_;
    SymbolLabel icon_;
    QLabel caption_;
    QSlider slider_;
    TabularLabel value_;
    QLabel message_;
    BusyIndicator progress_;
    std::unique_ptr<QAbstractButton> reread_;
};

}  // namespace kelmora
