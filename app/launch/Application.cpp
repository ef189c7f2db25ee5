#include "app/launch/Application.hpp"

#include "app/dashboard/DashboardView.hpp"
#include "app/look/Icons.hpp"
#include "app/setup/SetupView.hpp"

#include <QCoreApplication>

namespace kelmora {

void Application::configure(QApplication& application) {
    QApplication::setOrganizationName("Kelmora");
    QApplication::setApplicationName("Kelmora");
    QApplication::setDesktopFileName("kelmora");
    QApplication::setWindowIcon(Icons::application());
    // Quitting always goes through the lifecycle, which first shuts the controller down.
    QApplication::setQuitOnLastWindowClosed(false);
    static_cast<void>(application);
}

Application::Application() {
    connect(&signals_, &TerminationSignals::received, this, &Application::terminate);
    connect(&instance_, &SingleInstance::primary, this, &Application::launch);
    connect(&instance_, &SingleInstance::handedOver, this, [] { QCoreApplication::exit(0); });
    connect(&instance_, &SingleInstance::reopenRequested, this, [this] {
        if (!lifecycle_) return;
        lifecycle_->reopen();
        emit reopened();
    });
}

// The tray item and the windows go before the lifecycle whose models they show.
Application::~Application() {
    tray_.reset();
    lifecycle_.reset();
}

void Application::start() {
    instance_.start();
}

void Application::launch() {
    lifecycle_ = std::make_unique<AppLifecycle>(executor_);
    lifecycle_->setDashboardFactory(&DashboardView::create);
    lifecycle_->setSetupFactory(&SetupView::create);
    tray_ = std::make_unique<TrayItem>(*lifecycle_);
    tray_->show();
    lifecycle_->start();
    emit launched();
}

// Before launching there is nothing to shut down.
void Application::terminate(int) {
    if (lifecycle_) {
        lifecycle_->quit();
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace kelmora
