// The views' adapter of the controller: results of jobs delivered on the main thread (or not at
// all), the connection check against a fake speaker, change signals on the next turn of the
// event loop, and a volume read superseding the previous one.
#include "app/shell/QtMainExecutor.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/EngineText.hpp"
#include "protocol/SonosError.hpp"
#include "runtime/Sleep.hpp"
#include "tests/app/AppTestEnvironment.hpp"
#include "tests/app/QtTestMain.hpp"

#include <QSignalSpy>

#include <memory>
#include <optional>

using namespace kelmora;
using namespace kelmora::testing;
using namespace std::chrono_literals;

namespace {

// The parameters are taken by value because the coroutine goes on after the caller's expression
// has ended; references could dangle across the wait.
Task<int> valueAfter(std::chrono::milliseconds delay, int value) {
    co_await sleepFor(delay);
    co_return value;
}

// Throws only after the wait, so the error arises inside the running job and has to travel through
// it to the failure callback.
Task<int> failureAfter(std::chrono::milliseconds delay) {
    co_await sleepFor(delay);
    throw SonosError(ErrorKind::noCurrentSource);
}

// Everything a callback can report.
struct Outcome {
    std::optional<int> value;
    std::optional<Failure> failure;
    // Asks whether something was reported, not what: a value of 0 counts as well.
    bool called() const { return value || failure; }
};

}  // namespace

class BridgeModelTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        executor_.emplace();
        model_.emplace(*executor_, Bridge::create(*executor_, toneEnvironment()));
    }
    // shutdown() finishes later and reports through `down`, a local variable, so the wait has to
    // come before the function ends. The model goes before the executor it was built on.
    void cleanup() {
        bool down = false;
        model_->shutdown(*this, [&] { down = true; });
        QTRY_VERIFY(down);
        model_.reset();
        executor_.reset();
    }

    void aJobReportsItsValueOrItsFailureUnlessCancelledOrItsContextIsGone() {
        Outcome value, failure, cancelled, orphaned;
        // Makes the value and the failure callback for one outcome. Both write to the caller's
        // object by reference, so the outcomes have to live until the jobs are through.
        auto report = [](Outcome& outcome) {
            return std::make_pair([&outcome](int v) { outcome.value = v; },
                                  [&outcome](const Failure& failure) { outcome.failure = failure; });
        };
        auto [v1, f1] = report(value);
        model_->run<int>(*this, valueAfter(10ms, 7), v1, f1);
        auto [v2, f2] = report(failure);
        model_->run<int>(*this, failureAfter(10ms), v2, f2);
        auto [v3, f3] = report(cancelled);
        auto job = model_->run<int>(*this, valueAfter(10ms, 8), v3, f3);
        auto context = std::make_unique<QObject>();
        auto [v4, f4] = report(orphaned);
        auto orphan = model_->run<int>(*context, valueAfter(10ms, 9), v4, f4);
        // The event loop has not turned since the jobs were started, so no result can have been
        // delivered yet: cancelling and dropping the context both come in time.
        job.cancel();
        context.reset();

        // The orphaned job has no callback left to wait for, so its handle has to tell when it is
        // through. Otherwise its outcome could be empty merely because it was still running.
        QTRY_VERIFY(value.called() && failure.called() && orphan.isDone());
        QCOMPARE(value.value, 7);
        QVERIFY(!value.failure);
        QVERIFY(failure.failure == Failure{.kind = ErrorKind::noCurrentSource});
        QVERIFY(!cancelled.called());
        QVERIFY(!orphaned.called());
    }

    void theConnectionCheckFindsTheRoomAndTheLocalAddressAndCachesTheRoomName() {
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker, "Küche"));
        std::optional<BridgeModel::ConnectionCheck> found;
        // No local address is given, so the check has to find it. The speaker runs on this
        // machine, which makes it the loopback address.
        model_->checkConnection(*this, speaker.address(), "",
                                [&](BridgeModel::ConnectionCheck check) { found = std::move(check); }, {});
        QTRY_VERIFY(found);
        QCOMPARE(qText(found->room.name), "Küche");
        QCOMPARE(qText(found->room.address), qText(speaker.address()));
        QCOMPARE(qText(found->localAddress), "127.0.0.1");
        QCOMPARE(qText(model_->bridge().roomNames().at(speaker.address())), "Küche");

        // A view that is gone gets nothing, but the room name is still learnt.
        FakeSpeaker other;
        other.setTopology(soloTopology(other, "Bad"));
        auto view = std::make_unique<QObject>();
        bool called = false;
        auto job = model_->checkConnection(
            *view, other.address(), "", [&](auto) { called = true; }, [&](const Failure&) { called = true; });
        // The view goes before the event loop can deliver anything. The job handle is kept to wait
        // for the end, since neither callback may report it.
        view.reset();
        QTRY_VERIFY(job.isDone());
        QVERIFY(!called);
        QCOMPARE(qText(model_->bridge().roomNames().at(other.address())), "Bad");
    }

    void aFailedConnectionCheckReportsTheErrorText_data() {
        QTest::addColumn<QString>("override");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("failure");
        // Ends after the colon because what follows is the reason for the failed connection, which
        // the test leaves open.
        QTest::newRow("nobody at the address") << "" << false << "GetZoneGroupState auf 127.0.0.2:1400: ";
        // The speaker answers in this row, so that only the given local address can make the check
        // fail.
        QTest::newRow("local address not IPv4") << "mac.local" << true << "Die PC-Adresse muss eine IPv4-Adresse sein.";
    }
    void aFailedConnectionCheckReportsTheErrorText() {
        QFETCH(QString, override);
        QFETCH(bool, reachable);
        QFETCH(QString, failure);
        FakeSpeaker speaker;
        speaker.setTopology(soloTopology(speaker));
        const auto address = reachable ? speaker.address() : std::string("127.0.0.2");
        std::optional<QString> reported;
        model_->checkConnection(
            *this, address, override.toStdString(), [](auto) { QFAIL("reached"); },
            [&](const Failure& failed) { reported = EngineText::failure(failed); });
        QTRY_VERIFY(reported);
        QVERIFY2(reported->startsWith(failure), qPrintable(*reported));
    }

    void viewsHearOfChangesOnTheNextTurnAndOfEveryStatusInOrder() {
        QSignalSpy changes(&*model_, &BridgeModel::changed);
        QSignalSpy statuses(&*model_, &BridgeModel::statusChanged);
        model_->start({"127.0.0.2", "", "80", 100, false, AudioFormat::wav});  // refused port
        // The start has already failed when start() returns, yet neither signal has been sent:
        // views hear of it only once the event loop turns.
        QCOMPARE(EngineText::status(model_->bridge().status()), "Start fehlgeschlagen");
        QCOMPARE(changes.count(), 0);
        QCOMPARE(statuses.count(), 0);
        QTRY_COMPARE(statuses.count(), 2);
        // Each signal carries the status it was sent for. Asking the bridge at this point would
        // give startFailed for both, and the starting phase would be lost.
        QCOMPARE(statuses.at(0).at(0).value<BridgeStatus>().phase, BridgeStatus::Phase::starting);
        QCOMPARE(statuses.at(1).at(0).value<BridgeStatus>().phase, BridgeStatus::Phase::startFailed);
        QCOMPARE(changes.count(), 1);  // busy, status and diagnostics changed in one turn
    }

    void aNewVolumeReadCancelsThePreviousOne() {
        FakeSpeaker first;
        first.setTopology(soloTopology(first));
        first.setGroupVolume("20");
        FakeSpeaker second;
        second.setTopology(soloTopology(second));
        second.setGroupVolume("35");
        model_->readVolume(first.address());
        // Follows with no turn of the event loop in between, so the first read is cancelled before
        // it has sent anything. That is why the first speaker must not have seen a single request,
        // not just have its answer ignored.
        model_->readVolume(second.address());
        QTRY_COMPARE(model_->bridge().volume(), std::optional<int>(35));
        // The volume is kept together with the speaker it belongs to, so 35 has to come with the
        // second address.
        QCOMPARE(qText(model_->bridge().volumeTarget()), qText(second.address()));
        QVERIFY(!model_->bridge().loadingVolume());
        QVERIFY(first.requests().empty());
    }

private:
    // Declared before the model, so that it is destroyed after it.
    std::optional<QtMainExecutor> executor_;
    std::optional<BridgeModel> model_;
};

KELMORA_QT_TEST_MAIN(BridgeModelTest)
#include "BridgeModelTest.moc"
