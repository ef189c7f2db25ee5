#include "app/shell/SingleInstance.hpp"

#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>

#include <algorithm>

namespace kelmora {

namespace {
constexpr char reopenRequest[] = "reopen\n";
}

QString SingleInstance::defaultSocketPath() {
    auto directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty()) directory = QDir::tempPath();
    return directory + "/kelmora.socket";
}

SingleInstance::SingleInstance(QString socketPath) : socketPath_(std::move(socketPath)) {
    connect(&probe_, &QLocalSocket::connected, this, [this] {
        decided_ = true;
        probe_.write(reopenRequest);
        probe_.disconnectFromServer();  // after the request has been written
    });
    connect(&probe_, &QLocalSocket::disconnected, this, [this] {
        if (decided_) emit handedOver();
    });
    connect(&probe_, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        if (!decided_) becomePrimary();
    });
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::start() {
    probe_.connectToServer(socketPath_);
}

// Nobody answers at the socket: what is there is left from a run that ended without closing it.
void SingleInstance::becomePrimary() {
    decided_ = true;
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_)) {
        QLocalServer::removeServer(socketPath_);
        server_.listen(socketPath_);
    }
    // Without the socket the application still runs; a second launch then runs beside it.
    emit primary();
}

void SingleInstance::accept() {
    while (server_.hasPendingConnections()) {
        std::unique_ptr<QLocalSocket> client(server_.nextPendingConnection());
        client->setParent(nullptr);
        auto* socket = client.get();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        clients_.push_back(std::move(client));
        if (socket->bytesAvailable() > 0) readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* client) {
    while (client->canReadLine()) {
        if (client->readLine(64) == reopenRequest) emit reopenRequested();
    }
    // A peer that sends more than a request without a line feed is not one of ours.
    if (client->bytesAvailable() > 64) client->abort();
}

// The socket is dropped on the next turn: the signal that brought us here came from it.
void SingleInstance::drop(QLocalSocket* client) {
    QMetaObject::invokeMethod(
        this, [this, client] { std::erase_if(clients_, [client](const auto& each) { return each.get() == client; }); },
        Qt::QueuedConnection);
}

}  // namespace kelmora
