#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace kelmora {

// The desktop's notifications (org.freedesktop.Notifications on the session bus): one shown at
// a time, with the application's icon and one action, which the desktop offers on it and also
// runs on a click into it; a newer notification replaces the one still shown. Only the server
// that showed ours is heard. Nothing waits for the bus: its answers arrive in the event loop.
//
// Main thread only.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    // The key of the action on a notification.
    static constexpr const char* actionKey = "default";

    // `actionLabel` names the action on every notification.
    explicit DesktopNotifications(QString actionLabel, QDBusConnection bus = QDBusConnection::sessionBus());

    void show(const QString& summary, const QString& body);

signals:
    // The user chose the action of the notification shown.
    void actionInvoked();

private slots:
    void shown(const QDBusMessage& reply);
    void refused(const QDBusError& error);
    void actionInvokedOnBus(uint id, const QString& key, const QDBusMessage& message);
    void closedOnBus(uint id, uint reason, const QDBusMessage& message);

private:
    QVariantMap hints() const;

    QString actionLabel_;
    QDBusConnection bus_;
    // The server's name on the bus and the id it gave the notification shown (0: none).
    QString server_;
    uint shown_ = 0;
};

}  // namespace kelmora
