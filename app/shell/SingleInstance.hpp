#pragma once

#include "platform/FileDescriptor.hpp"
#include "platform/UnixListener.hpp"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QLocalSocket>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kelmora {

// One running application per user. start() looks for a running instance at the user's socket:
// when one of the same user answers, this process asks it to reopen and reports handedOver();
// when nobody listens there (a crashed run, or no socket yet) or the socket is another user's,
// it takes the socket over and reports primary(), and from then on every later launch arrives
// as reopenRequested(). Of launches at the same moment, the first to listen is the instance and
// the others hand over to it. A socket that is there but does not take the request in time (a
// busy instance) is left alone: this process then runs without one. Nothing waits: everything
// happens in the event loop.
//
// The socket lies in the user's private directory (PrivateRuntimeDirectory); without one the
// application runs without it. Each side checks that the other is the same user (SO_PEERCRED).
// The server keeps at most `maximumConnections` connections at once, the rest wait in the
// kernel's queue; a connection that has not sent its line within `requestTime` is closed; when
// the process runs out of descriptors it pauses accepting for a moment instead of giving up; a
// socket file that was removed is made anew.
//
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t maximumConnections = 4;
    static constexpr std::chrono::milliseconds requestTime{2000};

    // The socket in the user's private directory; empty without one.
    static QString defaultSocketPath(uid_t user = ::getuid());

    // `user`: whose instance this is (whom the peers must be).
    explicit SingleInstance(QString socketPath = defaultSocketPath(), uid_t user = ::getuid());
    ~SingleInstance() override;

    void start();
    bool isPrimary() const { return listener_.has_value(); }
    const QString& socketPath() const { return socketPath_; }

signals:
    void primary();
    void handedOver();
    void reopenRequested();

private:
    // One accepted connection, until its line came, it ended or its time ran out.
    struct Client {
        explicit Client(FileDescriptor accepted);
        FileDescriptor connection;
        QSocketNotifier readable;
        QTimer deadline;
        QByteArray received;
    };
    enum class Phase { idle, probing, handingOver, decided };
    // What came of listening at the socket's path; `taken`: another instance listens there.
    enum class Listening { listening, taken, failed };

    void probeConnected();
    void probeFailed(QLocalSocket::LocalSocketError error);
    void becomePrimary();
    Listening listen();
    void acceptWaiting();
    void read(Client* client);
    void drop(Client* client);
    void directoryChanged();

    QString socketPath_;
    uid_t user_;
    Phase phase_ = Phase::idle;
    // Looks again after another launch began listening first.
    int looksLeft_ = 3;
    QLocalSocket probe_;
    std::optional<UnixListener> listener_;
    std::unique_ptr<QSocketNotifier> acceptable_;
    QTimer acceptRetry_;
    bool acceptFailing_ = false;  // said once until an accept succeeds
    QFileSystemWatcher directory_;
    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace kelmora
