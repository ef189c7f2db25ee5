#include "app/BridgeApp.hpp"

#include "app/DashboardView.hpp"
#include "app/Icons.hpp"
#include "app/SetupView.hpp"

#include <QCoreApplication>
#include <QThreadPool>

namespace kelmora {

void BridgeApp::configure(QApplication& application) {
    QApplication::setOrganizationName("Kelmora");
    QApplication::setApplicationName("Kelmora");
    QApplication::setDesktopFileName("kelmora");
    QApplication::setWindowIcon(Icons::application());
    // Quitting always goes through the delegate, which first shuts the controller down.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's pooled threads (they convert images while the views are first drawn) would end 30 s
    // after their last work and wake an idle application to do so; kept, they sleep until work
    // comes.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    static_cast<void>(application);
}

BridgeApp::BridgeApp() {
    connect(&signals_, &TerminationSignals::received, this, &BridgeApp::terminate);
    connect(&instance_, &SingleInstance::primary, this, &BridgeApp::launch);
    connect(&instance_, &SingleInstance::handedOver, this, [] { QCoreApplication::exit(0); });
    connect(&instance_, &SingleInstance::reopenRequested, this, [this] {
        if (!delegate_) return;
        delegate_->applicationShouldHandleReopen();
        emit reopened();
    });
}

// The tray item and the windows go before the delegate whose models they show.
BridgeApp::~BridgeApp() {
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
    delegate_->applicationDidFinishLaunching();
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
