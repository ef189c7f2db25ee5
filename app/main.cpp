#include "app/BridgeAppDelegate.hpp"
#include "app/DashboardView.hpp"
#include "app/Icons.hpp"
#include "app/QtMainExecutor.hpp"
#include "app/SetupView.hpp"
#include "platform/PipeSignal.hpp"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    // Before any thread exists; an encoder that needs it reports when it could not be arranged.
    kelmora::ignoreBrokenPipeSignal();

    QApplication application(argc, argv);
    QApplication::setOrganizationName("Kelmora");
    QApplication::setApplicationName("Kelmora");
    QApplication::setWindowIcon(kelmora::Icons::application());
    // Quitting always goes through the delegate, which first shuts the controller down.
    QApplication::setQuitOnLastWindowClosed(false);

    kelmora::QtMainExecutor executor;
    kelmora::BridgeAppDelegate delegate(executor);
    delegate.setDashboardFactory(&kelmora::DashboardView::create);
    delegate.setSetupFactory(&kelmora::SetupView::create);
    // Until the tray item exists, closing the last window of the delegate quits.
    QObject::connect(&delegate, &kelmora::BridgeAppDelegate::windowClosed, &delegate, [&delegate] {
        QTimer::singleShot(0, &delegate, [&delegate] {
            if (!delegate.dashboard() && !delegate.setupWindow()) delegate.quit();
        });
    });
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
