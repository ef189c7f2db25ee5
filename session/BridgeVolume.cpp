/*
 * Reads a speaker group's volume and sends the user's changes to it. A read clears the shown
 * values, finds the coordinator, then fills volumeCoordinator_ and volume_; a change is accepted
 * only once both are there. changeVolume leaves the newest value in pendingVolume_ and starts a
 * single writer coroutine, which empties that slot until nothing is left.
 */
#include "session/Bridge.hpp"

#include "runtime/Sleep.hpp"

#include <cassert>

namespace kelmora {

using namespace std::chrono_literals;

Task<void> Bridge::readVolume(std::string target) {
    assert(executor_.isCurrent());
    if (target == volumeTarget_ && volumeWriter_) co_return;  // the user's value is on its way
    const Uuid read = Uuid::random();
    // Storing the new ID makes earlier reads stale, even when the target is no IPv4 address and
    // nothing is asked.
    volumeReadID_ = read;
    assign(volumeTarget_, target);
    assign(volume_, std::optional<int>());
    assign(volumeError_, std::optional<VolumeError>());
    volumeCoordinator_.reset();
    assign(loadingVolume_, SonosClient::isIPv4(target));
    if (!loadingVolume_) co_return;

    auto job = co_await currentJob();
    // Needed after each answer from the network, as the selection may have moved on while the
    // coroutine was suspended.
    const auto stillWanted = [&] { return !job->cancelled && volumeReadID_ == read; };
    bool failed = false;
    try {
        co_await sleepFor(200ms);
        std::string coordinator;
        bool superseded = false;
        if (playback_) {
            coordinator = playback_->room.address;
        } else {
            const auto room = co_await sonos_.resolve(target);
            superseded = !stillWanted();
            if (!superseded) {
                setRoomName(target, room.name);
                coordinator = room.address;
            }
        }
        if (!superseded) {
            const int value = co_await sonos_.groupVolume(coordinator);
            if (stillWanted()) {
                volumeCoordinator_ = coordinator;
                assign(volume_, std::optional<int>(value));
            }
        }
    } catch (...) {
        failed = true;
    }
    if (failed && stillWanted()) assign(volumeError_, std::optional<VolumeError>(VolumeError::readFailed));
    // Tests the ID alone: a cancelled read that is still the newest has to end the loading state,
    // a replaced one leaves that to its successor.
    if (volumeReadID_ == read) assign(loadingVolume_, false);
}

void Bridge::changeVolume(int value, std::string target) {
    assert(executor_.isCurrent());
    if (target != volumeTarget_ || !volumeCoordinator_ || !volume_ || *volume_ == value) return;
    assign(volume_, std::optional<int>(value));
    assign(volumeError_, std::optional<VolumeError>());
    // The change carries its own target and coordinator, so selecting another speaker meanwhile
    // does not redirect it.
    pendingVolume_ = VolumeChange{std::move(target), *volumeCoordinator_, value};
    if (volumeWriter_) return;
    volumeWriter_ = spawn(executor_, sendVolumeChanges(weak_from_this()));
}

// One request in flight at most; the newest value wins, 0.15 s after the previous request.
Task<void> Bridge::sendVolumeChanges(std::weak_ptr<Bridge> weak) {
    for (;;) {
        auto bridge = weak.lock();
        if (!bridge) co_return;
        if (!bridge->pendingVolume_) {
            bridge->volumeWriter_.reset();
            co_return;
        }
        // A strong reference held through the pause would keep the bridge alive.
        bridge.reset();
        try {
            co_await sleepFor(150ms);
        } catch (const Cancelled&) {
        }
        bridge = weak.lock();
        if (!bridge) co_return;
        // Taken after the pause: of 20, 25 and 30 set during it, just 30 is sent.
        auto change = std::exchange(bridge->pendingVolume_, std::nullopt);
        if (!change) {
            bridge->volumeWriter_.reset();
            co_return;
        }
        bool failed = false;
        try {
            co_await bridge->sonos_.setGroupVolume(change->value, change->coordinator);
        } catch (...) {
            failed = true;
        }
        // A failure is dropped if the selection changed or a newer value waits. Clearing volume_
        // makes changeVolume ignore input until a read succeeds.
        if (failed && change->target == bridge->volumeTarget_ && bridge->volumeCoordinator_ == change->coordinator &&
            !bridge->pendingVolume_) {
            bridge->assign(bridge->volume_, std::optional<int>());
            bridge->assign(bridge->volumeError_, std::optional<VolumeError>(VolumeError::writeFailed));
        }
    }
}

}  // namespace kelmora
