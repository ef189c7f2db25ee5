#include "capture/PipeWireRecorder.hpp"

#include "dispatch/ReadSource.hpp"
#include "platform/PipeWireLoopEntry.hpp"

#include <pipewire/keys.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto replyTimeout = 5s;
// On a busy machine a graph at 256 or 512 samples misses cycles, and every missed cycle is a
// quantum of silence in what plays (measured with twelve busy loops beside the tests); at 1024
// (21 ms at 48 kHz) it keeps up, and wakes the queue half as often.
constexpr int quantum = 1024;

int lastError() {
    return errno != 0 ? errno : EIO;
}

}  // namespace

// What lives on the beat's queue: the data loop entered by the queue's thread and watched by
// its event loop, and what the process callback needs.
struct PipeWireRecorder::OnQueue {
    explicit OnQueue(SerialQueue& queue, pw_loop* dataLoop) : entry(dataLoop) {
        watch.emplace(queue, entry.fd(), [this] { entry.iterate(); });
    }

    void process() {
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
            const spa_data& data = buffer->buffer->datas[0];
            if (data.data && data.chunk) {
                const std::uint32_t offset = std::min(data.chunk->offset, data.maxsize);
                const std::uint32_t size = std::min(data.chunk->size, data.maxsize - offset);
                const CaptureBuffer delivery{static_cast<const std::uint8_t*>(data.data) + offset, size};
                callback({&delivery, 1});
            }
            pw_stream_queue_buffer(stream, buffer);
        }
    }

    // The watch ends before the loop is left.
    PipeWireLoopEntry entry;
    std::optional<ReadSource> watch;
    pw_stream* stream = nullptr;
    CaptureCallback callback;
};

const pw_core_events& PipeWireRecorder::coreEvents() {
    static const pw_core_events events = [] {
        pw_core_events table{};
        table.version = PW_VERSION_CORE_EVENTS;
        table.info = onCoreInfo;
        table.done = onCoreDone;
        table.error = onCoreError;
        return table;
    }();
    return events;
}

const pw_stream_events& PipeWireRecorder::streamEvents() {
    static const pw_stream_events events = [] {
        pw_stream_events table{};
        table.version = PW_VERSION_STREAM_EVENTS;
        table.state_changed = onStreamState;
        table.process = onProcess;
        return table;
    }();
    return events;
}

PipeWireRecorder::PipeWireRecorder(SerialQueue& queue) : queue_(queue) {}

PipeWireRecorder::~PipeWireRecorder() {
    assert(!queue_.isCurrent());
    if (loop_) {
        PipeWireThreadLoop::Lock lock(loop_);
        opened_ = false;
        stream_ = PipeWireStream();
        core_ = PipeWireCore();
    }
    if (onQueue_) queue_.sync([this] { onQueue_.reset(); });
    loop_.stop();
    context_ = PipeWireContext();
}

int PipeWireRecorder::connect(std::uint32_t serverCookie) {
    assert(!queue_.isCurrent());
    loop_ = PipeWireThreadLoop("Kelmora.pw");
    if (!loop_) return lastError();
    // No bus connection: nothing here needs one, and the real-time grant it would ask for goes
    // to a thread that is ended at once.
    context_ =
        PipeWireContext(loop_.loop(), pw_properties_new(PW_KEY_APP_NAME, "Kelmora", "support.dbus", "false", nullptr));
    if (!context_) return lastError();
    context_.stopDataThread();
    queue_.sync([this] { onQueue_ = std::make_unique<OnQueue>(queue_, context_.dataLoop()); });
    if (!loop_.start()) return lastError();

    PipeWireThreadLoop::Lock lock(loop_);
    errno = 0;
    core_ = PipeWireCore(context_);
    if (!core_) return lastError();
    core_.listen(coreEvents(), this);
    syncSequence_ = core_.sync();
    if (syncSequence_ < 0) return -syncSequence_;
    if (!loop_.waitUntil([this] { return synced_ || error_ != 0; }, replyTimeout)) return ETIMEDOUT;
    if (error_ != 0) return error_;
    return cookie_ == serverCookie ? 0 : ENODEV;
}

int PipeWireRecorder::open(const Target& target, CaptureCallback callback) {
    assert(!queue_.isCurrent());
    PipeWireThreadLoop::Lock lock(loop_);
    reporter_ = callback;
    const std::string latency = std::to_string(quantum) + "/" + std::to_string(target.rate);
    errno = 0;
    stream_ =
        PipeWireStream(core_, "Kelmora",
                       pw_properties_new(PW_KEY_APP_NAME, "Kelmora", PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                         "Capture", PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_TARGET_OBJECT,
                                         target.sink.c_str(), PW_KEY_NODE_LATENCY, latency.c_str(), nullptr));
    if (!stream_) return lastError();
    stream_.listen(streamEvents(), this);
    // The process callback may run as soon as the stream is connected: what it uses is handed
    // to the queue first.
    queue_.sync([&] {
        onQueue_->stream = stream_.get();
        onQueue_->callback = callback;
    });

    std::uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    spa_audio_info_raw format{};
    format.format = SPA_AUDIO_FORMAT_F32_LE;
    format.rate = target.rate;
    format.channels = 2;
    format.position[0] = SPA_AUDIO_CHANNEL_FL;
    format.position[1] = SPA_AUDIO_CHANNEL_FR;
    const spa_pod* parameters[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
    const auto flags =
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_INACTIVE | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_DONT_RECONNECT);
    if (const int result = pw_stream_connect(stream_.get(), PW_DIRECTION_INPUT, PW_ID_ANY, flags, parameters, 1);
        result < 0) {
        return -result;
    }
    if (const int status = awaitState(PW_STREAM_STATE_PAUSED)) return status;
    opened_ = true;
    return 0;
}

int PipeWireRecorder::start() {
    assert(!queue_.isCurrent());
    PipeWireThreadLoop::Lock lock(loop_);
    if (const int result = pw_stream_set_active(stream_.get(), true); result < 0) return -result;
    return awaitState(PW_STREAM_STATE_STREAMING);
}

void PipeWireRecorder::stop() noexcept {
    assert(!queue_.isCurrent());
    PipeWireThreadLoop::Lock lock(loop_);
    pw_stream_set_active(stream_.get(), false);
}

int PipeWireRecorder::awaitState(pw_stream_state state) {
    if (!loop_.waitUntil([&] { return state_ == state || error_ != 0; }, replyTimeout)) return ETIMEDOUT;
    return error_;
}

void PipeWireRecorder::fail(int error) {
    if (error_ == 0) error_ = error;
    if (opened_) reporter_.reportLoss(error);
    loop_.signal();
}

void PipeWireRecorder::onCoreInfo(void* self, const pw_core_info* info) {
    auto& recorder = *static_cast<PipeWireRecorder*>(self);
    if (info) recorder.cookie_ = info->cookie;
}

void PipeWireRecorder::onCoreDone(void* self, std::uint32_t id, int sequence) {
    auto& recorder = *static_cast<PipeWireRecorder*>(self);
    if (id != PW_ID_CORE || sequence != recorder.syncSequence_) return;
    recorder.synced_ = true;
    recorder.loop_.signal();
}

// Only an error of the core itself ends the connection; others concern single objects, and
// the stream's state reports those of the stream.
void PipeWireRecorder::onCoreError(void* self, std::uint32_t id, int, int result, const char*) {
    if (id == PW_ID_CORE) static_cast<PipeWireRecorder*>(self)->fail(result < 0 ? -result : EIO);
}

void PipeWireRecorder::onStreamState(void* self, pw_stream_state, pw_stream_state state, const char*) {
    auto& recorder = *static_cast<PipeWireRecorder*>(self);
    recorder.state_ = state;
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && recorder.opened_)) {
        recorder.fail(EPIPE);
    }
    recorder.loop_.signal();
}

void PipeWireRecorder::onProcess(void* self) {
    static_cast<PipeWireRecorder*>(self)->onQueue_->process();
}

}  // namespace kelmora
