#pragma once

#include "app/shell/AppLifecycle.hpp"

#include <QAction>
#include <QMenu>
#include <QObject>

namespace kelmora {

// The tray item's context menu: "Stream starten" / "Stream stoppen" (usable as the panel's
// stream button is), "Übersicht öffnen", "Einrichtung" and "Beenden" (not while the controller
// is busy). Its actions are named "stream", "dashboard", "setup" and "quit". Main thread only.
class TrayMenu : public QObject {
    Q_OBJECT

public:
    explicit TrayMenu(AppLifecycle& lifecycle);

    QMenu& menu() { return menu_; }

private:
    void refresh();
    void toggleStream();

    AppLifecycle& lifecycle_;
    QMenu menu_;
    QAction stream_;
    QAction dashboard_;
    QAction setup_;
    QAction quit_;
};

}  // namespace kelmora
