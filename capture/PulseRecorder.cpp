/*
 * Records a source of the sound server on a serial queue, while the owner blocks on another thread
 * for the result of each step. The owner's calls enter the queue through sync, where State begins
 * a request and returns a future; the wait for it starts only after sync has returned, because the
 * server's answer needs the queue free to run its event loop. A ready context leads to the stream,
 * stream and cork callbacks settle the pending promise, and read callbacks pass samples on. Until
 * open has made the State, start and stop end in PA_ERR_BADSTATE.
 */
#include "capture/PulseRecorder.hpp"

#include "capture/PulseQueueLoop.hpp"
#include "platform/PulseContext.hpp"
#include "platform/PulseOperation.hpp"
#include "platform/PulseStream.hpp"

#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <future>
#include <optional>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

// Connecting, and each answer of the server, as on the capture's other connection.
constexpr auto replyTimeout = 5s;
constexpr pa_usec_t fragmentTime = 10 * PA_USEC_PER_MSEC;

// Zeros for holes in the recorded stream, handed over without allocating.
constexpr std::array<float, 1024> silence{};

// A future that is ready at once, so a step that cannot even begin reaches the owner the same way
// as one the server answers.
std::future<int> answered(int status) {
    std::promise<int> answer;
    answer.set_value(status);
    return answer.get_future();
}

int await(std::future<int> answer) {
    if (answer.wait_for(replyTimeout) != std::future_status::ready) return PA_ERR_TIMEOUT;
    return answer.get();
}

}  // namespace

// The connection and the stream on the queue. Each step the owner waits for is begun here and
// answered through `answer` by the server's callbacks.
struct PulseRecorder::State {
    explicit State(SerialQueue& queue) : loop(queue) {}

    std::future<int> connect(const Target& wanted, CaptureCallback deliver) {
        target = wanted;
        callback = deliver;
        context = PulseContext(loop.api(), "Kelmora");
        if (!context) return answered(PA_ERR_INTERNAL);
        // The promise has to exist before connecting, since the state callback can already run
        // inside pa_context_connect. If that callback and the return value both report the
        // failure, the second fail finds no promise and an unopened stream, and does nothing.
        std::future<int> connected = expect();
        pa_context_set_state_callback(context.get(), onContextState, this);
        if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) fail(context.error());
        return connected;
    }

    std::future<int> cork(bool corked) {
        if (!stream) return answered(PA_ERR_BADSTATE);
        std::future<int> done = expect();
        corking = PulseOperation(pa_stream_cork(stream.get(), corked ? 1 : 0, onCorked, this));
        if (!corking) fail(context.error());
        return done;
    }

    // Steps must not overlap: emplace destroys an earlier promise, and a future still waiting on
    // it would throw from get.
    std::future<int> expect() {
        answer.emplace();
        return answer->get_future();
    }

    // The reset makes each promise answered once; a second set_value on it would throw. Without a
    // pending step the status is dropped.
    void settle(int status) {
        if (!answer) return;
        answer->set_value(status);
        answer.reset();
    }

    // A failure answers the step being waited for; once the stream is open it is a loss.
    void fail(int status) {
        if (answer) {
            settle(status);
        } else if (opened) {
            callback.reportLoss(status);
        }
    }

    void connectStream() {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, target.rate, 2};
        stream = PulseStream(context, "Kelmora", spec);
        if (!stream) return fail(context.error());
        pa_stream_set_state_callback(stream.get(), onStreamState, this);
        pa_stream_set_read_callback(stream.get(), onReadable, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        // At 48000 Hz, 10 ms are 480 frames of two 4-byte floats, so 3840 bytes. The other sizes
        // are left to the server by the value -1.
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragmentTime, &spec));
        // Starting corked means open can finish without samples flowing; they begin when start
        // uncorks the stream. DONT_MOVE ties the stream to the monitor it was opened on.
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED);
        if (pa_stream_connect_record(stream.get(), target.monitor.c_str(), &attributes, flags) < 0) {
            fail(context.error());
        }
    }

    static void onContextState(pa_context*, void* self) {
        auto& state = *static_cast<State*>(self);
        switch (pa_context_get_state(state.context.get())) {
            case PA_CONTEXT_READY:
                state.connectStream();
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                state.fail(state.context.error());
                break;
            default:
                break;
        }
    }

    static void onStreamState(pa_stream* stream, void* self) {
        auto& state = *static_cast<State*>(self);
        switch (pa_stream_get_state(stream)) {
            case PA_STREAM_READY:
                // Only here does open succeed, so its one answer covers both the connection and
                // the stream. From now on a failure that no step is waiting for is reported as a
                // loss.
                state.opened = true;
                state.settle(0);
                break;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                state.fail(state.context.error());
                break;
            default:
                break;
        }
    }

    static void onCorked(pa_stream*, int success, void* self) {
        auto& state = *static_cast<State*>(self);
        state.settle(success ? 0 : state.context.error());
    }

    static void onReadable(pa_stream* stream, size_t, void* self) {
        const CaptureCallback& deliver = static_cast<State*>(self)->callback;
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            // Zero bytes mean the buffer is empty, and then nothing may be dropped. Bytes without
            // data are a hole, which must be dropped like a real fragment.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            if (data) {
                const CaptureBuffer buffer{data, bytes};
                deliver({&buffer, 1});
            } else {
                // A hole is replaced by silence of equal length, so later samples keep their place
                // in time. The array holds 4096 bytes: a hole of 10000 goes out as 4096, 4096 and
                // 1808.
                for (size_t left = bytes; left > 0;) {
                    const CaptureBuffer buffer{silence.data(), std::min(left, sizeof silence)};
                    deliver({&buffer, 1});
                    left -= buffer.bytes;
                }
            }
            // Comes after deliver because the peeked memory is valid only until the drop.
            pa_stream_drop(stream);
        }
    }

    // Released in reverse order: the pending request and the stream before the context, all of
    // them before the loop.
    PulseQueueLoop loop;
    PulseContext context;
    PulseStream stream;
    PulseOperation corking;
    CaptureCallback callback;
    Target target;
    std::optional<std::promise<int>> answer;
    bool opened = false;
};

PulseRecorder::PulseRecorder(SerialQueue& queue) : queue_(queue) {}

PulseRecorder::~PulseRecorder() {
    assert(!queue_.isCurrent());
    // The loop and the libpulse objects may be released only on the queue.
    if (state_) queue_.sync([this] { state_.reset(); });
}

int PulseRecorder::open(const Target& target, CaptureCallback callback) {
    assert(!queue_.isCurrent());
    // The lambda can capture by reference because sync runs it before returning. Waiting inside it
    // would block the very thread that delivers the answer, and end in a timeout.
    return await(queue_.sync([&] {
        state_ = std::make_unique<State>(queue_);
        return state_->connect(target, callback);
    }));
}

int PulseRecorder::start() {
    return cork(false);
}

void PulseRecorder::stop() noexcept {
    cork(true);
}

int PulseRecorder::cork(bool corked) {
    assert(!queue_.isCurrent());
    if (!state_) return PA_ERR_BADSTATE;
    return await(queue_.sync([&] { return state_->cork(corked); }));
}

}  // namespace kelmora
