#pragma once

// The desktop's side of the StatusNotifier protocol, as far as a tray item needs it, on a
// private session bus: it records which items registered and when.

#include <QDBusConnection>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <optional>

namespace kelmora::testing {

inline const char* const watcherService = "org.kde.StatusNotifierWatcher";

// The desktop's side of the StatusNotifier protocol, as far as an item needs it.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    // Any thread.
    QStringList items() const {
        QMutexLocker lock(&mutex_);
        return items_;
    }
    // When the first item registered.
    std::optional<std::chrono::steady_clock::time_point> firstRegistration() const {
        QMutexLocker lock(&mutex_);
        return firstRegistration_;
    }
    void forget() {
        QMutexLocker lock(&mutex_);
        items_.clear();
        firstRegistration_.reset();
    }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        {
            QMutexLocker lock(&mutex_);
            items_.append(service);
            if (!firstRegistration_) firstRegistration_ = std::chrono::steady_clock::now();
        }
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex mutex_;
    QStringList items_;
    std::optional<std::chrono::steady_clock::time_point> firstRegistration_;
};

// The watcher answers on a connection and a thread of its own, as a desktop's would: the
// item's synchronous questions to it must not wait for the thread they come from.
class WatcherThread : public QThread {
public:
    ~WatcherThread() override {
        quit();
        wait();
    }
    // Starts the thread; true once the watcher is on the bus.
    bool begin() {
        start();
        ready_.acquire();
        return registered_;
    }
    QStringList items() const {
        const Watcher* watcher = watcher_.load();
        return watcher ? watcher->items() : QStringList();
    }
    Watcher* watcher() const { return watcher_.load(); }

protected:
    void run() override {
        auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "kelmora-watcher");
        Watcher watcher;
        registered_ = bus.registerObject("/StatusNotifierWatcher", &watcher, QDBusConnection::ExportAllContents) &&
                      bus.registerService(watcherService);
        watcher_ = &watcher;
        ready_.release();
        exec();
        watcher_ = nullptr;
        bus.unregisterService(watcherService);
        QDBusConnection::disconnectFromBus("kelmora-watcher");
    }

private:
    QSemaphore ready_;
    std::atomic<bool> registered_{false};
    std::atomic<Watcher*> watcher_{nullptr};
};

}  // namespace kelmora::testing
