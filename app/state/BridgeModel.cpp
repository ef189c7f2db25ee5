/*
 * Turns calls from the views into jobs, and the controller's change callbacks into queued Qt
 * signals. An operation that yields a task goes through run to deliver, which awaits it and then
 * calls back only if the job was not cancelled and the context object still exists. In the other
 * direction, bridgeChanged compares the status with the last one announced and posts the signals
 * to the event loop.
 */
#include "app/state/BridgeModel.hpp"

#include "protocol/SonosClient.hpp"
#include "protocol/TextTrim.hpp"

#include <QMetaObject>

namespace kelmora {

BridgeModel::BridgeModel(MainExecutor& executor, std::shared_ptr<Bridge> bridge)
    : executor_(executor), bridge_(std::move(bridge)), shownStatus_(bridge_->status()) {
    token_ = bridge_->observe([this] { bridgeChanged(); });
}

BridgeModel::~BridgeModel() {
    volumeRead_.cancel();
}

bool BridgeModel::isSpeakerAddress(std::string_view typed) {
    return SonosClient::isIPv4(trimmed(typed));
}

bool BridgeModel::canStart(std::string_view target) const {
    return !bridge_->active() && !bridge_->busy() && isSpeakerAddress(target);
}

void BridgeModel::repairAudioRouting() {
    // With no callbacks given, deliver catches whatever the task throws and drops it.
    run<void>(*this, bridge_->repairAudioRouting(), {});
}

void BridgeModel::start(Bridge::StartRequest request) {
    run<void>(*this, bridge_->start(std::move(request)), {});
}

void BridgeModel::stop() {
    run<void>(*this, bridge_->stop(), {});
}

void BridgeModel::probe(std::string target, std::string override) {
    run<void>(*this, bridge_->probe(std::move(target), std::move(override)), {});
}

void BridgeModel::readVolume(std::string target) {
    volumeRead_.cancel();
    volumeRead_ = run<void>(*this, bridge_->readVolume(std::move(target)), {});
}

void BridgeModel::changeVolume(int value, std::string target) {
    bridge_->changeVolume(value, std::move(target));
}

void BridgeModel::shutdown(QObject& context, std::function<void()> done) {
    volumeRead_.cancel();
    // Copied into both callbacks below, of which deliver calls at most one, so `done` cannot run
    // twice.
    auto finished = [done = std::move(done)] {
        if (done) done();
    };
    run<void>(context, bridge_->shutdown(), finished, [finished](const Failure&) { finished(); });
}

Job BridgeModel::testSystemAudio(QObject& context, std::function<void(Bridge::SystemAudioResult)> done) {
    // Takes its own copy of `done`, and has to do so before the call below moves `done` away.
    auto failed = [done](const Failure& failure) {
        if (done) done(Bridge::SystemAudioResult{std::nullopt, failure});
    };
    return run<Bridge::SystemAudioResult>(context, bridge_->testSystemAudio(), std::move(done), std::move(failed));
}

Job BridgeModel::resolve(QObject& context, std::string address, ValueCallback<SonosRoom> reached,
                         FailureCallback failed) {
    return run<SonosRoom>(context, bridge_->resolve(std::move(address)), std::move(reached), std::move(failed));
}

Job BridgeModel::checkConnection(QObject& context, std::string address, std::string override,
                                 ValueCallback<ConnectionCheck> reached, FailureCallback failed) {
    return run<ConnectionCheck>(context, connectionCheck(bridge_, std::move(address), std::move(override)),
                                std::move(reached), std::move(failed));
}

std::string BridgeModel::localAddress(const std::string& override, const SonosRoom& room) const {
    return bridge_->localAddress(override, room);
}

void BridgeModel::setRoomName(const std::string& target, const std::string& name) {
    bridge_->setRoomName(target, name);
}

std::shared_ptr<SpeakerSearch> BridgeModel::searchSpeakers() {
    return bridge_->searchSpeakers();
}

// Static, with its arguments by value: they live in the coroutine's own frame across the
// suspension, so neither the model nor the caller's strings have to outlast it.
Task<BridgeModel::ConnectionCheck> BridgeModel::connectionCheck(std::shared_ptr<Bridge> bridge, std::string address,
                                                                std::string override) {
    auto room = co_await bridge->resolve(address);
    // Stored before localAddress, which may throw; the name then stays cached although the check
    // fails.
    bridge->setRoomName(address, room.name);
    auto local = bridge->localAddress(override, room);
    co_return ConnectionCheck{std::move(room), std::move(local)};
}

// The views hear of changes on the next turn of the event loop, never inside the controller's
// own code, so what they start in reaction cannot reenter an operation halfway through.
void BridgeModel::bridgeChanged() {
    if (bridge_->status() != shownStatus_) {
        shownStatus_ = bridge_->status();
        // Carries its own copy of the status: going from A to B to C within one turn emits B and
        // then C, while `changed` is emitted once.
        QMetaObject::invokeMethod(
            this, [this, status = shownStatus_] { emit statusChanged(status); }, Qt::QueuedConnection);
    }
    if (changePending_) return;
    changePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so a change caused by a slot queues another `changed`
            // instead of being swallowed.
            changePending_ = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

}  // namespace kelmora
