/*
 * Builds the tray item's menu and passes its choices on, starting and stopping to the bridge model
 * and the rest to the lifecycle. One action serves for both starting and stopping. Its text and
 * the enabled states are worked out anew whenever the model or the stored target changes.
 */
#include "app/panel/TrayMenu.hpp"

namespace kelmora {

TrayMenu::TrayMenu(AppLifecycle& lifecycle)
    : lifecycle_(lifecycle),
      stream_(&menu_),
      dashboard_(tr("Open the overview"), &menu_),
      setup_(tr("Setup"), &menu_),
      quit_(tr("Quit"), &menu_) {
    stream_.setObjectName("stream");
    dashboard_.setObjectName("dashboard");
    setup_.setObjectName("setup");
    quit_.setObjectName("quit");
    menu_.addAction(&stream_);
    menu_.addSeparator();
    menu_.addAction(&dashboard_);
    menu_.addAction(&setup_);
    menu_.addSeparator();
    menu_.addAction(&quit_);

    connect(&stream_, &QAction::triggered, this, &TrayMenu::toggleStream);
    connect(&dashboard_, &QAction::triggered, this, [this] { lifecycle_.openDashboard(); });
    connect(&setup_, &QAction::triggered, this, [this] { lifecycle_.openSetup(false); });
    connect(&quit_, &QAction::triggered, this, [this] { lifecycle_.quit(); });
    connect(&lifecycle_.model(), &BridgeModel::changed, this, &TrayMenu::refresh);
    connect(&lifecycle_.settings(), &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::targetKey) refresh();
    });
    refresh();
}

void TrayMenu::refresh() {
    const auto& model = lifecycle_.model();
    const bool active = model.bridge().active();
    const bool busy = model.bridge().busy();
    stream_.setText(active ? tr("Stop stream") : tr("Start stream"));
    // An active stream can be stopped even if the stored target is no longer one that canStart
    // accepts; only starting depends on it. A busy bridge disables the entry in either case.
    stream_.setEnabled(!busy && (active || model.canStart(lifecycle_.settings().trimmedTarget())));
    quit_.setEnabled(!busy);
}

void TrayMenu::toggleStream() {
    auto& model = lifecycle_.model();
    // The state is read afresh rather than taken from the entry's text. When idle with a target
    // that canStart refuses, the call does nothing.
    if (model.bridge().active()) {
        model.stop();
    } else if (model.canStart(lifecycle_.settings().trimmedTarget())) {
        model.start(lifecycle_.settings().startRequest());
    }
}

}  // namespace kelmora
