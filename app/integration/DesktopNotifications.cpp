#include "app/integration/DesktopNotifications.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QThread>

#include <cassert>

namespace kelmora {

// The pixels of an icon as a notification carries them ("image-data").
struct NotificationImage {
    QImage rgba;
};

}  // namespace kelmora

Q_DECLARE_METATYPE(kelmora::NotificationImage)

namespace kelmora {

namespace {

// The icon's name in the desktop's icon theme, where the installation puts it.
const char* const iconName = "kelmora";
constexpr int imageSize = 64;
constexpr int notificationExpiresAsTheServerDecides = -1;

bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image) {
    argument.beginStructure();
    argument << image.rgba.width() << image.rgba.height() << static_cast<int>(image.rgba.bytesPerLine()) << true << 8
             << 4
             << QByteArray(reinterpret_cast<const char*>(image.rgba.constBits()),
                           static_cast<qsizetype>(image.rgba.sizeInBytes()));
    argument.endStructure();
    return argument;
}

// Never read: the notification server receives images, it does not send them.
const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage&) {
    return argument;
}

DesktopNotifications::DesktopNotifications(QString actionLabel, QDBusConnection bus)
    : actionLabel_(std::move(actionLabel)), bus_(std::move(bus)) {
    assert(onMainThread());
    qDBusRegisterMetaType<NotificationImage>();
    // Without a service name the connection asks the bus nothing while subscribing; the sender
    // is checked on every signal instead.
    bus_.connect(QString(), path, interface, "ActionInvoked", this,
                 SLOT(actionInvokedOnBus(uint, QString, QDBusMessage)));
    bus_.connect(QString(), path, interface, "NotificationClosed", this, SLOT(closedOnBus(uint, uint, QDBusMessage)));
}

void DesktopNotifications::show(const QString& summary, const QString& body) {
    assert(onMainThread());
    auto notify = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    notify << QStringLiteral("Kelmora") << shown_ << QString::fromLatin1(iconName) << summary << body
           << QStringList{QString::fromLatin1(actionKey), actionLabel_} << hints()
           << notificationExpiresAsTheServerDecides;
    if (!bus_.callWithCallback(notify, this, SLOT(shown(QDBusMessage)), SLOT(refused(QDBusError))))
        qWarning("Kelmora: no notification: the session bus is not available");
}

// Where the theme has no icon of the application (it runs uninstalled), its pixels go along.
QVariantMap DesktopNotifications::hints() const {
    QVariantMap hints{{"desktop-entry", QStringLiteral("kelmora")}};
    const QIcon icon = QGuiApplication::windowIcon();
    if (!QIcon::hasThemeIcon(QString::fromLatin1(iconName)) && !icon.isNull()) {
        hints.insert("image-data",
                     QVariant::fromValue(NotificationImage{
                         icon.pixmap(imageSize, imageSize).toImage().convertToFormat(QImage::Format_RGBA8888)}));
    }
    return hints;
}

void DesktopNotifications::shown(const QDBusMessage& reply) {
    server_ = reply.service();
    shown_ = reply.arguments().value(0).toUInt();
}

void DesktopNotifications::refused(const QDBusError& error) {
    qWarning("Kelmora: no notification: %s", qPrintable(error.message()));
}

void DesktopNotifications::actionInvokedOnBus(uint id, const QString& key, const QDBusMessage& message) {
    if (shown_ == 0 || id != shown_ || message.service() != server_ || key != QLatin1String(actionKey)) return;
    emit actionInvoked();
}

void DesktopNotifications::closedOnBus(uint id, uint, const QDBusMessage& message) {
    if (id == shown_ && message.service() == server_) shown_ = 0;
}

}  // namespace kelmora
