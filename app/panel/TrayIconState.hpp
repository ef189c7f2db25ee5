#pragma once

#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <optional>

namespace kelmora {

// The tray item's face: the idle glyph, or the filled one while a stream runs, drawn for the
// desktop's colour scheme, and a tooltip that says what is happening: "Kelmora", then the status
// and the stored speaker's room (or its address). The icon is replaced only when the stream's
// activity or the colour scheme changes, the tooltip only when its text does. Main thread only.
class TrayIconState : public QObject {
    Q_OBJECT

public:
    TrayIconState(BridgeModel& model, Settings& settings, QSystemTrayIcon& icon);

    // Whether the active glyph is shown.
    bool showsActive() const { return shownActive_.value_or(false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QString toolTip() const;

    BridgeModel& model_;
    Settings& settings_;
    QSystemTrayIcon& icon_;
    std::optional<bool> shownActive_;
};

}  // namespace kelmora
