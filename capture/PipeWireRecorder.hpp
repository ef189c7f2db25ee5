#pragma once

#include "capture/CaptureRecorder.hpp"
#include "dispatch/SerialQueue.hpp"
#include "platform/PipeWireContext.hpp"
#include "platform/PipeWireCore.hpp"
#include "platform/PipeWireStream.hpp"
#include "platform/PipeWireThreadLoop.hpp"

#include <cstdint>
#include <memory>

namespace kelmora {

// Records a sink's monitor as a native PipeWire stream asking a 1024-sample quantum, which
// the graph keeps unless another client asks for less. The stream's process callback runs on
// PipeWire's data loop, and the data loop runs on the beat queue's thread: PipeWire's own data
// thread is ended and the queue iterates the loop whenever its descriptor is readable, so one
// wake-up of the queue receives a quantum and serves the listeners. The control side (the
// connection, the stream's states) runs on a PipeWire thread loop, which sleeps while the stream
// runs.
//
// Threads: see CaptureRecorder; connect() first, on the same thread. The process callback runs
// on the beat's queue, the other callbacks on the thread loop with its lock held.
class PipeWireRecorder final : public CaptureRecorder {
public:
    explicit PipeWireRecorder(SerialQueue& queue);
    ~PipeWireRecorder() override;

    // Connects to PipeWire and checks that it is the server with this cookie (the one behind
    // the pulse protocol the control side speaks to); 0, or an errno when there is no such
    // server to reach (the caller then records through the pulse protocol instead).
    int connect(std::uint32_t serverCookie);

    int open(const Target& target, CaptureCallback callback) override;
    int start() override;
    void stop() noexcept override;

private:
    struct OnQueue;

    static const pw_core_events& coreEvents();
    static const pw_stream_events& streamEvents();
    static void onCoreInfo(void* self, const pw_core_info* info);
    static void onCoreDone(void* self, std::uint32_t id, int sequence);
    static void onCoreError(void* self, std::uint32_t id, int sequence, int result, const char* message);
    static void onStreamState(void* self, pw_stream_state old, pw_stream_state state, const char* error);
    static void onProcess(void* self);

    void fail(int error);
    // Waits, lock held, until the stream reached `state` or failed: 0 or an errno.
    int awaitState(pw_stream_state state);

    SerialQueue& queue_;
    // Released in reverse order: the stream and the core first, then the data loop leaves the
    // queue, then the context and the loop.
    PipeWireThreadLoop loop_;
    PipeWireContext context_;
    std::unique_ptr<OnQueue> onQueue_;  // made, used and released on the queue
    PipeWireCore core_;
    PipeWireStream stream_;

    // Guarded by the loop's lock.
    CaptureCallback reporter_;
    std::uint32_t cookie_ = 0;
    int syncSequence_ = -1;
    bool synced_ = false;
    pw_stream_state state_ = PW_STREAM_STATE_UNCONNECTED;
    int error_ = 0;  // the first failure of the core or the stream, as an errno
    bool opened_ = false;
};

}  // namespace kelmora
