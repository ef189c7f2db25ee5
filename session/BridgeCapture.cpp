#include "session/Bridge.hpp"

#include "dispatch/Perform.hpp"

#include <cassert>

namespace kelmora {

// The work handed to perform() is a named local throughout: g++ 12 destroys a lambda temporary
// with owning captures inside a co_await expression twice.
Task<std::shared_ptr<SystemCapture>> Bridge::openCapture(bool muteLocal, int bufferMS, bool captureCurrentProcess) {
    auto open = [make = environment_.makeCapture, queue = &streamQueue_, muteLocal, bufferMS, captureCurrentProcess] {
        return make(*queue, muteLocal, bufferMS, captureCurrentProcess);
    };
    co_return co_await perform(captureQueue_, std::move(open));
}

Task<void> Bridge::startCapture(std::shared_ptr<SystemCapture> capture) {
    auto start = [capture = std::move(capture)] { capture->start(); };
    co_await perform(captureQueue_, std::move(start));
}

// Never fails. In a cancelled job the close is only queued; it still runs before any later
// work of the capture queue, so the next capture finds the sound server as this one left it.
Task<void> Bridge::closeCapture(std::shared_ptr<SystemCapture> capture) {
    if (!capture) co_return;
    const auto job = co_await currentJob();
    if (job->cancelled) {
        captureQueue_->async([capture = std::move(capture)] { capture->close(); });
        co_return;
    }
    auto close = [capture = std::move(capture)] { capture->close(); };
    try {
        co_await perform(captureQueue_, std::move(close));
    } catch (const Cancelled&) {
        // The close goes on by itself on the queue.
    }
}

Task<void> Bridge::repairAudioRouting() {
    assert(executor_.isCurrent());
    if (!environment_.repairAudioRouting) co_return;
    auto repair = environment_.repairAudioRouting;
    co_await perform(captureQueue_, std::move(repair));
}

}  // namespace kelmora
