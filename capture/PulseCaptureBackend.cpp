/*
 * Records a sink's monitor through a PulseAudio stream whose read callback passes the data to the
 * CaptureCallback. The steps build on each other: createTap connects and picks the sink,
 * readFormat stores the rate and source that registerCallback uses, createDevice may swap that
 * source for the redirect's monitor, and startDevice uncorks the stream. The mainloop's lock
 * guards the PulseAudio objects, which its thread also uses.
 */
#include "capture/PulseCaptureBackend.hpp"

#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto connectTimeout = 5s;
constexpr auto replyTimeout = 5s;
constexpr pa_usec_t fragmentTime = 10 * PA_USEC_PER_MSEC;

void onStreamSuccess(pa_stream*, int success, void* user) {
    *static_cast<bool*>(user) = success != 0;
}

// An operation can complete and still be refused, so both the wait and the flag are checked. The
// flag belongs to the caller and is written by onStreamSuccess during the wait.
int awaitStreamSuccess(PulseContext& context, pa_operation* operation, const bool& succeeded) {
    if (const int status = context.await(PulseOperation(operation), replyTimeout)) return status;
    return succeeded ? 0 : context.error();
}

// Zeros for holes in the recorded stream, handed over without allocating.
constexpr std::array<float, 1024> silence{};

}  // namespace

// The redirect is undone while the connection still exists, so destroyTap comes last.
PulseCaptureBackend::~PulseCaptureBackend() {
    destroyCallback();
    destroyDevice();
    destroyTap();
}

int PulseCaptureBackend::repairStaleRedirects() {
    PulseMainloop loop;
    if (!loop.start()) return PA_ERR_INTERNAL;
    int status = 0;
    {
        // The block releases the context and then the lock before the loop stops, since a threaded
        // mainloop must not be stopped with its lock held.
        PulseMainloop::Lock lock(loop);
        PulseContext context(loop, "Kelmora");
        status = context.connect(connectTimeout);
        if (status == 0) {
            PulseRequests requests(loop, context);
            status = requests.subscribe();
            if (status == 0) status = SinkRedirect::repairStale(requests);
        }
    }
    loop.stop();
    return status;
}

// Drains the stream until peek fails or reports 0 bytes. Null data with a nonzero size is a hole,
// which is filled with silence of the same length to keep the recording's timing.
void PulseCaptureBackend::onReadable(pa_stream* stream, size_t, void* callback) {
    const auto& deliver = *static_cast<const CaptureCallback*>(callback);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        if (data) {
            const CaptureBuffer buffer{data, bytes};
            deliver({&buffer, 1});
        } else {
            // The array holds 4096 bytes, or 512 stereo frames, so a hole of 10000 bytes goes out
            // as 4096, 4096 and 1808.
            for (size_t left = bytes; left > 0;) {
                const CaptureBuffer buffer{silence.data(), std::min(left, sizeof silence)};
                deliver({&buffer, 1});
                left -= buffer.bytes;
            }
        }
        // Holes have to be dropped too, or the next peek would return the same fragment again.
        pa_stream_drop(stream);
    }
}

int PulseCaptureBackend::createTap(const Tap& tap) {
    tap_ = tap;
    if (!loop_.start()) return PA_ERR_INTERNAL;
    PulseMainloop::Lock lock(loop_);
    context_ = PulseContext(loop_, "Kelmora");
    if (const int status = context_.connect(connectTimeout)) return status;
    requests_.emplace(loop_, context_);
    if (const int status = requests_->subscribe()) return status;
    // Repairing comes before reading the default sink, so that a leftover redirect is not taken
    // for the real output.
    if (const int status = SinkRedirect::repairStale(*requests_)) return status;
    return requests_->defaultSink(realSink_);
}

int PulseCaptureBackend::readFormat(Format& format) {
    PulseMainloop::Lock lock(loop_);
    PulseRequests::Sink sink;
    if (const int status = requests_->findSink(realSink_, sink)) return status;
    rate_ = sink.rate;
    recordSource_ = sink.monitor;
    format = Format{};
    format.sampleRate = sink.rate;
    format.formatID = Format::linearPCM;
    // Without the non-interleaved flag this describes a single buffer of 8-byte frames, matching
    // the stream registerCallback opens.
    format.formatFlags = Format::isFloat;
    format.bytesPerFrame = 2 * sizeof(float);
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return 0;
}

int PulseCaptureBackend::createDevice(int sampleRate) {
    if (!tap_.muteLocal) return 0;
    int status = 0;
    {
        PulseMainloop::Lock lock(loop_);
        redirect_.emplace(*requests_, realSink_);
        status = redirect_->apply(sampleRate, tap_.excludeCurrentProcess);
        if (status == 0) recordSource_ = redirect_->monitor();
    }
    // A failed step gets no destroy call from the capture, so it cleans up here, after the block
    // because destroyDevice takes the lock itself.
    if (status) destroyDevice();
    return status;
}

int PulseCaptureBackend::registerCallback(CaptureCallback callback) {
    PulseMainloop::Lock lock(loop_);
    // The stream keeps a pointer to this member, so the copy must outlive the stream.
    callback_ = callback;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate_, 2};
    stream_ = PulseStream(context_, "Kelmora", spec);
    if (!stream_) return context_.error();
    pa_stream_set_read_callback(stream_.get(), onReadable, &callback_);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(-1);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    // 10 ms at 48 kHz are 480 frames, or 3840 bytes. The fields set to -1 leave the choice to the
    // server.
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragmentTime, &spec));
    // Starting corked holds the audio back until startDevice, and the stream may not be moved to
    // another source.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_.get(), recordSource_.c_str(), &attributes, flags) < 0) {
        return context_.error();
    }
    return stream_.awaitReady(context_, replyTimeout);
}

int PulseCaptureBackend::startDevice() {
    PulseMainloop::Lock lock(loop_);
    bool started = false;
    return awaitStreamSuccess(context_, pa_stream_cork(stream_.get(), 0, onStreamSuccess, &started), started);
}

void PulseCaptureBackend::stopDevice() noexcept {
    if (!stream_) return;
    PulseMainloop::Lock lock(loop_);
    bool stopped = false;
    awaitStreamSuccess(context_, pa_stream_cork(stream_.get(), 1, onStreamSuccess, &stopped), stopped);
}

void PulseCaptureBackend::destroyCallback() noexcept {
    if (!stream_) return;
    PulseMainloop::Lock lock(loop_);
    stream_ = PulseStream();
}

void PulseCaptureBackend::destroyDevice() noexcept {
    if (!redirect_) return;
    PulseMainloop::Lock lock(loop_);
    // Undoing needs a live connection; the redirect object is released either way.
    if (context_.ready()) redirect_->undo();
    redirect_.reset();
}

void PulseCaptureBackend::destroyTap() noexcept {
    if (!context_) {
        loop_.stop();
        return;
    }
    {
        PulseMainloop::Lock lock(loop_);
        stream_ = PulseStream();
        requests_.reset();
        context_ = PulseContext();
    }
    loop_.stop();
}

}  // namespace kelmora
