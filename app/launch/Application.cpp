#include "app/launch/Application.hpp"

#include "app/dashboard/DashboardView.hpp"
#include "app/integration/AutostartEntry.hpp"
#include "app/look/Icons.hpp"
#include "app/setup/SetupView.hpp"
#include "app/shell/Translations.hpp"

#include <QCoreApplication>
#include <QThreadPool>

namespace kelmora {

void Application::configure(QApplication& application) {
    QApplication::setOrganizationName("Kelmora");
    QApplication::setApplicationName("Kelmora");
    QApplication::setDesktopFileName("kelmora");
    QApplication::setWindowIcon(Icons::application());
    Translations::install();
    // Quitting always goes through the lifecycle, which first shuts the controller down.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's pooled threads (they convert images while the views are drawn) would end 30 s after
    // their last work, waking an idle application, and start anew the next time the panel
    // opens; kept, they sleep until work comes.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    static_cast<void>(application);
}

Application::Launch Application::launchOf(const QStringList& arguments) {
    return arguments.mid(1).contains(QString::fromLatin1(AutostartEntry::argument)) ? Launch::atLogin : Launch::byUser;
}

Application::Application(Launch launch) : launch_(launch) {
    connect(&signals_, &TerminationSignals::received, this, &Application::terminate);
    connect(&instance_, &SingleInstance::primary, this, &Application::launch);
    connect(&instance_, &SingleInstance::handedOver, this, [] { QCoreApplication::exit(0); });
    connect(&instance_, &SingleInstance::reopenRequested, this, [this] {
        if (!lifecycle_) return;
        lifecycle_->reopen();
        emit reopened();
    });
}

// The desktop's facilities, the tray item and the windows go before the lifecycle whose models
// they show.
Application::~Application() {
    streamEndNotice_.reset();
    mediaPlayer_.reset();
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
    if (lifecycle_->settings().mediaControls()) {
        mediaPlayer_ = std::make_unique<MediaPlayer>(
            lifecycle_->model(), lifecycle_->settings(),
            MediaPlayer::Actions{[this] { lifecycle_->reopen(); }, [this] { lifecycle_->quit(); }});
        mediaPlayer_->publish();
    }
    if (lifecycle_->settings().notifications()) {
        streamEndNotice_ = std::make_unique<StreamEndNotice>(
            lifecycle_->model(), lifecycle_->settings(),
            StreamEndNotice::Hooks{[this] {
                                       return std::vector<QWidget*>{&tray_->panel(), lifecycle_->dashboard()};
                                   },
                                   [this] { lifecycle_->openDashboard(); }});
    }
    lifecycle_->start(launch_ == Launch::byUser);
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
