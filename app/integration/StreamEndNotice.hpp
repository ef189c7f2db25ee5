#pragma once

#include "app/integration/DesktopNotifications.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"
#include "session/BridgeStatus.hpp"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kelmora {

// A word to the desktop when a stream ends or fails without the user's doing while nobody looks:
// ended by the watchdog, by another source on the speaker, by a failing encoder or capture, or a
// start that failed. A desktop notification then says in one sentence what happened to which
// room, and its action opens the dashboard. Nothing is said while one of the windows that show
// the stream is visible, nor for a stop the user asked for; at most one word per stream.
//
// Main thread only.
class StreamEndNotice : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The windows that show the stream (the panel's and the dashboard's); null while closed.
        std::function<std::vector<QWidget*>()> windows;
        // The notification's action.
        std::function<void()> openDashboard;
    };

    // What a notification says.
    struct Words {
        QString summary;
        QString body;
    };

    StreamEndNotice(BridgeModel& model, Settings& settings, Hooks hooks,
                    QDBusConnection bus = QDBusConnection::sessionBus());

    // The words for a stream to `room` that reached `status`; none where nothing is to be said.
    static std::optional<Words> wordsFor(const BridgeStatus& status, const QString& room);

private:
    void statusChanged(const BridgeStatus& status);
    bool watched() const;
    QString room() const;

    BridgeModel& model_;
    Settings& settings_;
    Hooks hooks_;
    DesktopNotifications notifications_;
    // The stream has ended by itself (told or seen).
    bool ended_ = false;
};

}  // namespace kelmora
