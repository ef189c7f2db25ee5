#include "app/BridgeApp.hpp"

#include "app/DashboardView.hpp"
#include "app/Icons.hpp"
#include "app/SetupView.hpp"
#include "app/integration/AutostartEntry.hpp"

#include <QCoreApplication>

namespace kelmora {

void BridgeApp::configure(QApplication& application) {
    QApplication::setOrganizationName("Kelmora");
    QApplication::setApplicationName("Kelmora");
    QApplication::setDesktopFileName("kelmora");
    QApplication::setWindowIcon(Icons::application());
    // Quitting always goes through the delegate, which first shuts the controller down.
    QApplication::setQuitOnLastWindowClosed(false);
    static_cast<void>(application);
}

BridgeApp::Launch BridgeApp::launchOf(const QStringList& arguments) {
    return arguments.mid(1).contains(QString::fromLatin1(AutostartEntry::argument)) ? Launch::atLogin : Launch::byUser;
}

BridgeApp::BridgeApp(Launch launch) : launch_(launch) {
    connect(&signals_, &TerminationSignals::received, this, &BridgeApp::terminate);
    connect(&instance_, &SingleInstance::primary, this, &BridgeApp::launch);
    connect(&instance_, &SingleInstance::handedOver, this, [] { QCoreApplication::exit(0); });
    connect(&instance_, &SingleInstance::reopenRequested, this, [this] {
        if (!delegate_) return;
        delegate_->applicationShouldHandleReopen();
        emit reopened();
    });
}

// The media player, the tray item and the windows go before the delegate whose models they show.
BridgeApp::~BridgeApp() {
    mediaPlayer_.reset();
    tray_.reset();
    delegate_.reset();
}

void BridgeApp::start() {
    instance_.start();
}

void BridgeApp::launch() {
    delegate_ = std::make_unique<BridgeAppDelegate>(executor_);
    delegate_->setDashboardFactory(&DashboardView::create);
    delegate_->setSetupFactory(&SetupView::create);
    tray_ = std::make_unique<TrayItem>(*delegate_);
    tray_->show();
    if (delegate_->settings().mediaControls()) {
        mediaPlayer_ =
            std::make_unique<MediaPlayer>(delegate_->model(), delegate_->settings(),
                                          MediaPlayer::Actions{[this] { delegate_->applicationShouldHandleReopen(); },
                                                               [this] { delegate_->quit(); }});
        mediaPlayer_->publish();
    }
    delegate_->applicationDidFinishLaunching(launch_ == Launch::byUser);
    emit launched();
}

// Before launching there is nothing to shut down.
void BridgeApp::terminate(int) {
    if (delegate_) {
        delegate_->quit();
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace kelmora
