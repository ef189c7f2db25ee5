#include "app/shell/SingleInstance.hpp"

#include "app/shell/PrivateRuntimeDirectory.hpp"
#include "platform/PeerUser.hpp"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace kelmora {

namespace {

constexpr char reopenRequest[] = "reopen\n";
// Longer than any request of ours.
constexpr qsizetype longestRequest = 64;
// Connections the kernel holds for us while all of ours are taken.
constexpr int backlog = 16;
// A pause in accepting after the process ran out of descriptors or memory.
constexpr std::chrono::milliseconds acceptPause{100};

bool exists(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

}  // namespace

SingleInstance::Client::Client(FileDescriptor accepted)
    : connection(std::move(accepted)), readable(connection.get(), QSocketNotifier::Read) {}

QString SingleInstance::defaultSocketPath(uid_t user) {
    const auto directory = PrivateRuntimeDirectory::of(user);
    return directory ? *directory + "/kelmora.socket" : QString();
}

SingleInstance::SingleInstance(QString socketPath, uid_t user) : socketPath_(std::move(socketPath)), user_(user) {
    connect(&probe_, &QLocalSocket::connected, this, &SingleInstance::probeConnected);
    connect(&probe_, &QLocalSocket::disconnected, this, [this] {
        if (phase_ == Phase::handingOver) {
            phase_ = Phase::decided;
            emit handedOver();
        }
    });
    // A failed look is answered in the event loop: another launch may listen by then.
    connect(&probe_, &QLocalSocket::errorOccurred, this, &SingleInstance::probeFailed, Qt::QueuedConnection);
    acceptRetry_.setSingleShot(true);
    acceptRetry_.setInterval(acceptPause);
    connect(&acceptRetry_, &QTimer::timeout, this, &SingleInstance::acceptWaiting);
    connect(&directory_, &QFileSystemWatcher::directoryChanged, this, &SingleInstance::directoryChanged);
}

// The clients and the notifier go before the listener (members in reverse order).
SingleInstance::~SingleInstance() = default;

void SingleInstance::start() {
    if (socketPath_.isEmpty()) {
        becomePrimary();
        return;
    }
    phase_ = Phase::probing;
    probe_.connectToServer(socketPath_);
}

void SingleInstance::probeConnected() {
    if (peerUser(static_cast<int>(probe_.socketDescriptor())) != user_) {
        qWarning("%s belongs to another user; this launch does not talk to it", qPrintable(socketPath_));
        phase_ = Phase::decided;
        probe_.abort();
        // The user's own directory: the other user's socket makes way for this one.
        ::unlink(QFile::encodeName(socketPath_).constData());
        becomePrimary();
        return;
    }
    phase_ = Phase::handingOver;
    probe_.write(reopenRequest);
    probe_.disconnectFromServer();  // after the request has been written
}

// Nobody listens at the socket: what is there is left from a run that ended without closing it,
// or it is one this user may not use (another's, in this user's own directory). A socket that is
// there but busy is not taken from the instance that has it.
void SingleInstance::probeFailed(QLocalSocket::LocalSocketError error) {
    if (phase_ != Phase::probing) return;
    if (error == QLocalSocket::ConnectionRefusedError || error == QLocalSocket::ServerNotFoundError ||
        error == QLocalSocket::SocketAccessError) {
        becomePrimary();
        return;
    }
    qWarning("%s did not take this launch's request (%s); this launch runs beside it", qPrintable(socketPath_),
             qPrintable(probe_.errorString()));
    phase_ = Phase::decided;
    emit primary();
}

// Without the socket the application still runs; a second launch then runs beside it. A launch
// that began listening since this one looked has the socket: this one looks again and hands over.
void SingleInstance::becomePrimary() {
    phase_ = Phase::decided;
    if (socketPath_.isEmpty()) {
        qWarning("No directory of this user alone for the socket; a second launch runs beside this one");
        emit primary();
        return;
    }
    if (listen() == Listening::taken) {
        if (looksLeft_ > 0) {
            --looksLeft_;
            phase_ = Phase::probing;
            probe_.connectToServer(socketPath_);
            return;
        }
        qWarning("Another instance listens at %s but does not answer; this launch runs beside it",
                 qPrintable(socketPath_));
    }
    directory_.addPath(QFileInfo(socketPath_).absolutePath());
    emit primary();
}

SingleInstance::Listening SingleInstance::listen() {
    acceptable_.reset();
    listener_.reset();
    try {
        listener_.emplace(UnixListener::open(QFile::encodeName(socketPath_).toStdString(), backlog));
    } catch (const std::system_error& error) {
        if (error.code().value() == EADDRINUSE) return Listening::taken;
        qWarning("Cannot listen at %s: %s", qPrintable(socketPath_), error.what());
        return Listening::failed;
    }
    acceptable_ = std::make_unique<QSocketNotifier>(listener_->descriptor(), QSocketNotifier::Read);
    connect(acceptable_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptWaiting);
    return Listening::listening;
}

// Takes waiting connections while there is room; the rest wait in the kernel's queue.
void SingleInstance::acceptWaiting() {
    while (listener_ && clients_.size() < maximumConnections) {
        int error = 0;
        auto connection = listener_->accept(error);
        if (!connection.isOpen()) {
            if (error == EINTR || error == ECONNABORTED) continue;
            if (error != EAGAIN && error != EWOULDBLOCK) {
                // Out of descriptors or memory: the listener stays, and takes them a moment later.
                if (!acceptFailing_) {
                    qWarning("Cannot accept a connection at %s: %s", qPrintable(socketPath_), std::strerror(error));
                }
                acceptFailing_ = true;
                acceptRetry_.start();
            }
            break;
        }
        acceptFailing_ = false;
        if (peerUser(connection.get()) != user_) {
            qWarning("A process of another user connected to %s; it was turned away", qPrintable(socketPath_));
            continue;
        }
        auto client = std::make_unique<Client>(std::move(connection));
        auto* accepted = client.get();
        connect(&accepted->readable, &QSocketNotifier::activated, this, [this, accepted] { read(accepted); });
        accepted->deadline.setSingleShot(true);
        connect(&accepted->deadline, &QTimer::timeout, this, [this, accepted] { drop(accepted); });
        accepted->deadline.start(requestTime);
        clients_.push_back(std::move(client));
    }
    if (acceptable_) acceptable_->setEnabled(clients_.size() < maximumConnections && !acceptRetry_.isActive());
}

void SingleInstance::read(Client* client) {
    char bytes[longestRequest + 1];
    const auto room = static_cast<std::size_t>(longestRequest + 1 - client->received.size());
    const auto count = ::read(client->connection.get(), bytes, room);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (count > 0) client->received.append(bytes, count);
    const auto end = client->received.indexOf('\n');
    if (end >= 0 && client->received.first(end + 1) == reopenRequest) emit reopenRequested();
    // One line per connection; a peer that sends more without a line feed is not one of ours.
    if (end >= 0 || count <= 0 || client->received.size() > longestRequest) drop(client);
}

// The client goes on the next turn: the signal that brought us here came from it.
void SingleInstance::drop(Client* client) {
    client->readable.setEnabled(false);
    client->deadline.stop();
    QMetaObject::invokeMethod(
        this,
        [this, client] {
            std::erase_if(clients_, [client](const auto& each) { return each.get() == client; });
            acceptWaiting();
        },
        Qt::QueuedConnection);
}

// A removed socket file is made anew; one that another process put in its place is left to it.
void SingleInstance::directoryChanged() {
    if (!listener_ || listener_->ownsFile() || exists(socketPath_)) return;
    qWarning("%s was removed; it is made anew", qPrintable(socketPath_));
    listen();
    acceptWaiting();
}

}  // namespace kelmora
