// The single-instance socket under abuse: silent connections are bounded and closed, the server
// keeps listening when the process runs out of descriptors and makes a removed socket file anew,
// nobody talks to another user's instance, and the private directory the socket lies in.
//
// Every process here runs as one user (root in a user namespace, where no other user exists):
// an instance told that it is user 4242's sees the test's own sockets and directories as
// another user's.
#include "app/shell/PrivateRuntimeDirectory.hpp"
#include "app/shell/SingleInstance.hpp"
#include "platform/FileDescriptor.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace kelmora;

namespace {

// No process runs under this uid. It is only passed in as the user an instance should take itself
// to be, so that a comparison with the test's real uid comes out unequal.
constexpr uid_t otherUser = 4242;

// The descriptor open for the listing may be counted as well, which cancels out where two of these
// counts are subtracted.
int openDescriptors() {
    return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// A connection to `path` that sends nothing; none when the server's queue is full.
FileDescriptor silentConnection(const QString& path) {
    // Non-blocking, so that a full queue makes connect fail at once instead of stopping the thread
    // whose event loop the tests depend on.
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto name = QFile::encodeName(path);
    // The extra byte copies the terminating NUL. The encoded path has to fit in sun_path together
    // with it.
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()) + 1);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == -1) return {};
    return socket;
}

// The server closed this connection (a reset when it had not read what was sent).
bool closedByServer(const FileDescriptor& connection) {
    pollfd ready{connection.get(), POLLIN, 0};
    // A zero timeout only looks at the present state, so callers repeat this inside a QTRY macro.
    // A hang-up is reported even though only POLLIN is asked for.
    if (::poll(&ready, 1, 0) != 1) return false;
    char byte = 0;
    // Peeking leaves the byte in place, so a repeated call sees the same. Unread data gives 1,
    // which counts as still open even if the server has closed since.
    const auto received = ::recv(connection.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return received == 0 || (received == -1 && errno == ECONNRESET);
}

// The warnings given while it lives.
class Warnings {
public:
    // A Qt message handler is a plain function without an object, so the texts go to one static
    // list. Clearing it drops what an earlier object collected, and only one object may live at a
    // time.
    Warnings() : previous_(qInstallMessageHandler(&Warnings::record)) { lines().clear(); }
    ~Warnings() { qInstallMessageHandler(previous_); }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    bool contain(const QString& text) const {
        return std::any_of(lines().begin(), lines().end(), [&](const QString& line) { return line.contains(text); });
    }

private:
    static QStringList& lines() {
        static QStringList all;
        return all;
    }
    // Messages of every type are kept, not warnings alone, and none is passed on to the previous
    // handler.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }

    QtMessageHandler previous_;
};

// A second launch at `path`: true when it handed over.
bool handsOver(const QString& path) {
    SingleInstance launch(path);
    // Both spies have to exist before start(), which can emit before it returns.
    QSignalSpy handedOver(&launch, &SingleInstance::handedOver);
    QSignalSpy primary(&launch, &SingleInstance::primary);
    launch.start();
    // Either signal ends the wait, which also runs the event loop that the running instance needs
    // to answer. Becoming primary or hearing nothing for 20 seconds both give false.
    return QTest::qWaitFor([&] { return handedOver.count() + primary.count() > 0; }, 20000) && handedOver.count() == 1;
}

}  // namespace

// Each test, and each data row, starts with a fresh directory and an instance already listening in
// it. Launches and that instance share this one process, so a test has to wait in ways that keep
// the event loop running.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        directory_.emplace();
        path_ = directory_->filePath("kelmora.socket");
        running_.emplace(path_);
        QSignalSpy primary(&*running_, &SingleInstance::primary);
        running_->start();
        QTRY_COMPARE(primary.count(), 1);
        QVERIFY(running_->isPrimary());
    }
    void cleanup() {
        // The instance goes before the directory that holds its socket. After a test that has
        // already reset it, this does nothing.
        running_.reset();
        directory_.reset();
    }

    void silentConnectionsAreFewAtOnceAndClosedInTime() {
        // Taken while the instance is already listening, so its own descriptors are not mistaken
        // for held connections later.
        const int before = openDescriptors();
        std::vector<FileDescriptor> silent;
        // The event loop does not run within this loop, so connections pile up in the listening
        // queue, and attempts made once it is full are dropped.
        for (int attempt = 0; attempt < 200; ++attempt)
            if (auto connection = silentConnection(path_); connection.isOpen()) silent.push_back(std::move(connection));
        // With fewer clients than this the limit would never be reached and the checks below would
        // prove nothing.
        QVERIFY(silent.size() > SingleInstance::maximumConnections);
        // What remains after taking off the earlier count and the clients' own ends is the
        // server's ends. With 20 before, 50 clients and 75 open now, the server holds 5.
        const auto held = [&] { return openDescriptors() - before - static_cast<int>(silent.size()); };
        QTRY_COMPARE(held(), static_cast<int>(SingleInstance::maximumConnections));
        QCOMPARE(held(), static_cast<int>(SingleInstance::maximumConnections));

        // The front connection was made first, so it is first in the queue to be accepted and to
        // run out of time.
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(silent.front()), 20000);
        // Places freed by closed connections may go to waiting ones, but the total still has to
        // stay within the limit.
        QVERIFY(held() <= static_cast<int>(SingleInstance::maximumConnections));

        QSignalSpy reopened(&*running_, &SingleInstance::reopenRequested);
        // This closes the clients' ends and also brings silent.size() to 0, so held() remains
        // correct.
        silent.clear();
        QVERIFY(handsOver(path_));
        QTRY_COMPARE(reopened.count(), 1);
        QTRY_COMPARE(held(), 0);
    }

    void runningOutOfDescriptorsPausesAcceptingOnly() {
        Warnings warnings;
        QSignalSpy reopened(&*running_, &SingleInstance::reopenRequested);
        // Made before the descriptors run out, because connecting later needs no new one in this
        // process.
        FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        rlimit saved{};
        ::getrlimit(RLIMIT_NOFILE, &saved);
        // Only the soft limit is lowered. Keeping the hard limit lets the saved value be restored
        // without privileges.
        const rlimit low{static_cast<rlim_t>(openDescriptors() + 16), saved.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        std::vector<FileDescriptor> filling;
        // Duplicates standard input until dup fails, which uses up every number below the limit.
        // Descriptor 0 has to be open for this to fill anything.
        for (FileDescriptor copy(::dup(0)); copy.isOpen(); copy = FileDescriptor(::dup(0)))
            filling.push_back(std::move(copy));

        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto name = QFile::encodeName(path_);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()) + 1);
        // The kernel completes the connection by queueing it, before the server accepts, so it
        // succeeds although accepting cannot.
        QCOMPARE(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        QTRY_VERIFY(warnings.contain("Cannot accept a connection"));

        filling.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved);
        // Sent on the connection that was queued during the shortage, so the next check shows that
        // it was kept and accepted afterwards.
        QCOMPARE(::write(client.get(), "reopen\n", 7), 7);
        QTRY_COMPARE(reopened.count(), 1);
        QVERIFY(QFile::exists(path_));
        QVERIFY(handsOver(path_));
        // One request came from the queued client and one from this launch.
        QTRY_COMPARE(reopened.count(), 2);
    }

    void aRemovedSocketFileIsMadeAnew() {
        QSignalSpy reopened(&*running_, &SingleInstance::reopenRequested);
        QVERIFY(QFile::remove(path_));
        QTRY_VERIFY(QFile::exists(path_));
        // Handing over shows that the new file leads to the running instance; otherwise this
        // launch would have become primary itself.
        QVERIFY(handsOver(path_));
        QTRY_COMPARE(reopened.count(), 1);
    }

    // Launches at the same moment (a double click, a login that starts the program twice) all
    // find nobody listening; the first to listen is the instance, the others hand over to it.
    void launchesAtOnceLeaveOneInstance() {
        running_.reset();
        std::vector<std::unique_ptr<SingleInstance>> launches;
        // Declared after the launches, so the spies are destroyed before the objects they watch.
        std::vector<std::unique_ptr<QSignalSpy>> primary, handedOver, reopened;
        for (int launch = 0; launch < 3; ++launch) {
            launches.push_back(std::make_unique<SingleInstance>(path_));
            primary.push_back(std::make_unique<QSignalSpy>(launches.back().get(), &SingleInstance::primary));
            handedOver.push_back(std::make_unique<QSignalSpy>(launches.back().get(), &SingleInstance::handedOver));
            reopened.push_back(std::make_unique<QSignalSpy>(launches.back().get(), &SingleInstance::reopenRequested));
        }
        // Started only once every spy is in place, and without a turn of the test's event loop
        // between them.
        for (auto& launch : launches)
            launch->start();
        const auto count = [](const auto& spies) {
            int sum = 0;
            for (const auto& spy : spies)
                sum += static_cast<int>(spy->count());
            return sum;
        };
        // Each launch ends in one of the two ways, here 1 primary + 2 handed over = 3.
        QTRY_COMPARE(count(primary) + count(handedOver), 3);
        QCOMPARE(count(primary), 1);
        QCOMPARE(
            std::count_if(launches.begin(), launches.end(), [](const auto& launch) { return launch->isPrimary(); }), 1);
        // Summed over all launches, since which of them wins is not fixed. The two that handed
        // over account for two requests.
        QTRY_COMPARE(count(reopened), 2);
        QVERIFY(handsOver(path_));
        QTRY_COMPARE(count(reopened), 3);
    }

    // The running instance is user 4242's: the test's launch is another user's.
    void anotherUsersLaunchIsTurnedAway() {
        running_.reset();
        SingleInstance running(path_, otherUser);
        QSignalSpy primary(&running, &SingleInstance::primary);
        running.start();
        QTRY_COMPARE(primary.count(), 1);
        QSignalSpy reopened(&running, &SingleInstance::reopenRequested);
        FileDescriptor launch = silentConnection(path_);
        QVERIFY(launch.isOpen());
        QCOMPARE(::write(launch.get(), "reopen\n", 7), 7);
        // The server may close without reading the seven bytes, which the client sees as a reset
        // rather than an end of stream.
        QTRY_VERIFY(closedByServer(launch));
        QCOMPARE(reopened.count(), 0);
    }

    // The socket at the path is the test's, another user's for a launch of user 4242: that launch
    // sends it nothing and takes the path over.
    void aLaunchNeverTalksToAnotherUsersSocket() {
        running_.reset();
        QLocalServer foreign;
        QVERIFY(foreign.listen(path_));
        SingleInstance launch(path_, otherUser);
        QSignalSpy primary(&launch, &SingleInstance::primary);
        QSignalSpy handedOver(&launch, &SingleInstance::handedOver);
        launch.start();
        QTRY_COMPARE(primary.count(), 1);
        QVERIFY(launch.isPrimary());
        QCOMPARE(handedOver.count(), 0);
        QVERIFY(foreign.waitForNewConnection(5000));
        auto* probe = foreign.nextPendingConnection();
        // The disconnect is awaited first, so that the empty read below means nothing was sent,
        // not that it had yet to arrive.
        QTRY_COMPARE(probe->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(probe->readAll(), QByteArray());
    }

    void theSocketLiesInADirectoryOfTheUserAlone_data() {
        QTest::addColumn<QString>("runtime");      // XDG_RUNTIME_DIR: "", "private" or "shared"
        QTest::addColumn<QString>("fallback");     // what is at <temp>/kelmora-<uid> before
        QTest::addColumn<bool>("ofTheTestsUser");  // else user 4242's
        QTest::addColumn<QString>("used");         // "runtime", "fallback" or ""
        QTest::newRow("the runtime directory") << "private"
                                               << "" << true << "runtime";
        QTest::newRow("without one: created") << ""
                                              << "" << true << "fallback";
        QTest::newRow("without one: made before") << ""
                                                  << "private" << true << "fallback";
        // Mode 0755 is enough to rule out the runtime directory although others cannot write to
        // it, so the fallback is created instead.
        QTest::newRow("a shared runtime directory") << "shared"
                                                    << "" << true << "fallback";
        QTest::newRow("open to others") << ""
                                        << "shared" << true << "";
        // The target is private and the user's own, so the link alone is the reason to refuse.
        QTest::newRow("a link to a private directory") << ""
                                                       << "link" << true << "";
        QTest::newRow("a file") << ""
                                << "file" << true << "";
        QTest::newRow("another user's") << ""
                                        << "" << false << "";
    }
    void theSocketLiesInADirectoryOfTheUserAlone() {
        QFETCH(QString, runtime);
        QFETCH(QString, fallback);
        QFETCH(bool, ofTheTestsUser);
        QFETCH(QString, used);
        const uid_t user = ofTheTestsUser ? ::getuid() : otherUser;
        const QDir root(directory_->path());
        // The mode is set separately because the one mkpath gives depends on the umask.
        const auto privateDirectory = [](const QString& path, mode_t mode) {
            QDir().mkpath(path);
            ::chmod(QFile::encodeName(path).constData(), mode);
        };
        const auto runtimePath = root.filePath("runtime");
        if (!runtime.isEmpty()) privateDirectory(runtimePath, runtime == "private" ? 0700 : 0755);
        const auto fallbackPath = root.filePath("tmp/kelmora-" + QString::number(user));
        QDir().mkpath(root.filePath("tmp"));
        if (fallback == "private") privateDirectory(fallbackPath, 0700);
        if (fallback == "shared") privateDirectory(fallbackPath, 0777);
        if (fallback == "link") {
            privateDirectory(root.filePath("elsewhere"), 0700);
            QVERIFY(QFile::link(root.filePath("elsewhere"), fallbackPath));
        }
        if (fallback == "file") QVERIFY(QFile(fallbackPath).open(QIODevice::WriteOnly));

        const auto savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const auto savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", root.filePath("tmp").toUtf8());
        if (runtime.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", runtimePath.toUtf8());
        }
        // The environment is changed only around this call.
        const auto socketPath = SingleInstance::defaultSocketPath(user);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemp);

        const QString expected = used == "runtime"    ? runtimePath + "/kelmora.socket"
                                 : used == "fallback" ? fallbackPath + "/kelmora.socket"
                                                      : QString();
        QCOMPARE(socketPath, expected);
        if (used == "fallback") {
            // lstat does not follow links, so the mode is that of the entry itself.
            struct stat status {};
            QCOMPARE(::lstat(QFile::encodeName(fallbackPath).constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
        }
        if (used.isEmpty()) {
            // Without a directory the application runs without the socket.
            SingleInstance alone(socketPath, user);
            QSignalSpy primary(&alone, &SingleInstance::primary);
            alone.start();
            // Checked without waiting: with an empty path, start() has to emit primary before it
            // returns. isPrimary() still stays false, as no socket is held.
            QCOMPARE(primary.count(), 1);
            QVERIFY(!alone.isPrimary());
        }
    }

private:
    // Declared before the instance, so it is also destroyed after it.
    std::optional<QTemporaryDir> directory_;
    QString path_;
    std::optional<SingleInstance> running_;
};

KELMORA_QT_TEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
