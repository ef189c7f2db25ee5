#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace kelmora {

// One running application per user. start() looks for a running instance at the user's socket:
// when one answers, this process asks it to reopen and reports handedOver(); otherwise it takes
// the socket over (also from a crashed run) and reports primary(), and from then on every later
// launch arrives as reopenRequested(). Nothing waits: everything happens in the event loop.
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket in the user's runtime directory.
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath());
    ~SingleInstance() override;

    void start();
    bool isPrimary() const { return server_.isListening(); }
    const QString& socketPath() const { return socketPath_; }

signals:
    void primary();
    void handedOver();
    void reopenRequested();

private:
    void becomePrimary();
    void accept();
    void readRequest(QLocalSocket* client);
    void drop(QLocalSocket* client);

    QString socketPath_;
    QLocalSocket probe_;
    QLocalServer server_;
    bool decided_ = false;
    std::vector<std::unique_ptr<QLocalSocket>> clients_;
};

}  // namespace kelmora
