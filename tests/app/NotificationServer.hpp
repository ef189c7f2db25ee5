#pragma once

// The desktop's notification server, as far as an application needs it, on a connection of its
// own to the (private) session bus: it records every notification and can send the signals a
// server sends when the user acts on one. Test thread only.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kelmora::testing {

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        uint id = 0;
        QString application;
        uint replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // `name` names the connection; a second server under another name can be a stranger.
    explicit NotificationServer(QString name = "notification-server")
        : name_(std::move(name)), bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)) {}
    ~NotificationServer() override { QDBusConnection::disconnectFromBus(name_); }

    // Takes the service name; false when that failed.
    bool begin() {
        return bus_.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService("org.freedesktop.Notifications");
    }

    // What the user does to notification `id`.
    void invoke(uint id, const QString& key) { send("ActionInvoked", {id, key}); }
    void closed(uint id) { send("NotificationClosed", {id, 2u}); }
    // Returns once the bus has handled everything this server sent before.
    void settle() { bus_.interface()->call("GetId"); }

    QList<Notification> shown;

public slots:
    uint Notify(const QString& application, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int) {
        const uint id = replaces != 0 ? replaces : ++lastId_;
        shown.append({id, application, replaces, icon, summary, body, actions, hints});
        return id;
    }
    void CloseNotification(uint id) { closed(id); }
    QStringList GetCapabilities() { return {"actions", "body"}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
        vendor = "Kelmora tests";
        version = "1";
        protocolVersion = "1.2";
        return "notification-server";
    }

private:
    void send(const QString& signal, const QVariantList& arguments) {
        auto message = QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                  signal);
        message.setArguments(arguments);
        bus_.send(message);
    }

    QString name_;
    QDBusConnection bus_;
    uint lastId_ = 0;
};

}  // namespace kelmora::testing
