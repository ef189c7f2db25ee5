#pragma once

#include "app/integration/MediaPlayer.hpp"
#include "app/integration/StreamEndNotice.hpp"
#include "app/panel/TrayItem.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "app/shell/SingleInstance.hpp"
#include "app/shell/TerminationSignals.hpp"

#include <QApplication>
#include <QObject>
#include <QStringList>

#include <memory>

namespace kelmora {

// The application: one per user. A launch while another instance runs hands over to it (which
// treats it as a reopening) and ends. Otherwise it creates the lifecycle, the tray item and the
// media player on the session bus and the notice of streams that end by themselves (unless the
// settings turn either off), and finishes launching; started at login it opens no window but
// the panel where there is no tray. It ends only through the lifecycle's quit(): the panel's quit
// button, a closed panel window where there is no tray, or a termination signal (SIGTERM, SIGINT,
// SIGHUP), each of which first shuts the controller down. Main thread only.
class Application : public QObject {
    Q_OBJECT

public:
    // Names, icon and quit rule of the QApplication; call once, right after creating it.
    static void configure(QApplication& application);

    enum class Launch { byUser, atLogin };
    // How the program was started, from its arguments.
    static Launch launchOf(const QStringList& arguments);

    explicit Application(Launch launch = Launch::byUser);
    ~Application() override;

    // Looks for a running instance; the rest follows in the event loop.
    void start();

    // Present once launched.
    AppLifecycle* lifecycle() const { return lifecycle_.get(); }
    TrayItem* tray() const { return tray_.get(); }
    // Null where the settings turn the media controls off.
    MediaPlayer* mediaPlayer() const { return mediaPlayer_.get(); }

signals:
    // The tray item (or the panel window) is shown and the first window is open.
    void launched();
    // A later launch was handled.
    void reopened();

private:
    void launch();
    void terminate(int signal);

    Launch launch_;
    TerminationSignals signals_;
    SingleInstance instance_;
    QtMainExecutor executor_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<TrayItem> tray_;
    std::unique_ptr<MediaPlayer> mediaPlayer_;
    std::unique_ptr<StreamEndNotice> streamEndNotice_;
};

}  // namespace kelmora
