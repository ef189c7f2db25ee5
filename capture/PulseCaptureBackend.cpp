#include "capture/PulseCaptureBackend.hpp"

#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/sample.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <sys/types.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <functional>
#include <string_view>

namespace kelmora {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto connectTimeout = 5s;
constexpr auto replyTimeout = 5s;
// How long the session manager may take to apply a new default or to show a new sink.
constexpr auto applyTimeout = 5s;
// Streams that follow the default move after it changed, on PipeWire asynchronously: explicit
// moves wait until no stream changed for quietTime, at most quietLimit.
constexpr auto quietTime = 250ms;
constexpr auto quietLimit = 2s;

constexpr const char* captureSinkName = "kelmora_capture";
constexpr const char* ownerProperty = "kelmora.owner_pid";
constexpr const char* restoreProperty = "kelmora.restore_sink";
constexpr pa_usec_t fragmentTime = 10 * PA_USEC_PER_MSEC;

template <class Info>
struct ListReply {
    std::function<void(const Info&)> visit;
    bool failed = false;
};

template <class Info>
void onListItem(pa_context*, const Info* info, int eol, void* user) {
    auto* reply = static_cast<ListReply<Info>*>(user);
    if (eol < 0) {
        reply->failed = true;
    } else if (eol == 0 && info) {
        reply->visit(*info);
    }
}

template <class Info>
int awaitList(PulseContext& context, pa_operation* operation, const ListReply<Info>& reply) {
    if (const int status = context.await(PulseOperation(operation), replyTimeout)) return status;
    return reply.failed ? context.error() : 0;
}

void onSuccess(pa_context*, int success, void* user) {
    *static_cast<bool*>(user) = success != 0;
}

void onStreamSuccess(pa_stream*, int success, void* user) {
    *static_cast<bool*>(user) = success != 0;
}

int awaitSuccess(PulseContext& context, pa_operation* operation, const bool& succeeded) {
    if (const int status = context.await(PulseOperation(operation), replyTimeout)) return status;
    return succeeded ? 0 : context.error();
}

void onIndex(pa_context*, std::uint32_t index, void* user) {
    *static_cast<std::uint32_t*>(user) = index;
}

void onServerInfo(pa_context*, const pa_server_info* info, void* user) {
    if (info && info->default_sink_name) *static_cast<std::string*>(user) = info->default_sink_name;
}

std::string_view property(const pa_proplist* properties, const char* key) {
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? std::string_view(value) : std::string_view();
}

bool processAlive(std::string_view pidText) {
    pid_t pid = 0;
    const char* end = pidText.data() + pidText.size();
    const auto [parsedTo, error] = std::from_chars(pidText.data(), end, pid);
    if (error != std::errc() || parsedTo != end || pid <= 0) return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

// Sink names are written into a module argument: only plain names, which cannot add arguments
// or properties of their own.
bool plainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == ':';
    });
}

// Zeros for holes in the recorded stream, handed over without allocating.
constexpr std::array<float, 1024> silence{};

}  // namespace

PulseCaptureBackend::~PulseCaptureBackend() {
    destroyCallback();
    destroyDevice();
    destroyTap();
}

void PulseCaptureBackend::onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
    auto* backend = static_cast<PulseCaptureBackend*>(self);
    ++backend->events_;
    backend->loop_.signal();
}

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
            for (size_t left = bytes; left > 0;) {
                const CaptureBuffer buffer{silence.data(), std::min(left, sizeof silence)};
                deliver({&buffer, 1});
                left -= buffer.bytes;
            }
        }
        pa_stream_drop(stream);
    }
}

int PulseCaptureBackend::createTap(const Tap& tap) {
    tap_ = tap;
    if (!loop_.start()) return PA_ERR_INTERNAL;
    PulseMainloop::Lock lock(loop_);
    context_ = PulseContext(loop_, "Kelmora");
    if (const int status = context_.connect(connectTimeout)) return status;
    pa_context_set_subscribe_callback(context_.get(), onEvent, this);
    bool subscribed = false;
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                          PA_SUBSCRIPTION_MASK_SERVER);
    if (const int status =
            awaitSuccess(context_, pa_context_subscribe(context_.get(), mask, onSuccess, &subscribed), subscribed)) {
        return status;
    }
    if (const int status = repairStaleRedirects()) return status;
    return defaultSink(realSink_);
}

int PulseCaptureBackend::readFormat(Format& format) {
    PulseMainloop::Lock lock(loop_);
    Sink sink;
    if (const int status = findSink(realSink_, sink)) return status;
    rate_ = sink.rate;
    recordSource_ = sink.monitor;
    format = Format{};
    format.sampleRate = sink.rate;
    format.formatID = Format::linearPCM;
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
        status = redirect(sampleRate);
    }
    if (status) destroyDevice();
    return status;
}

int PulseCaptureBackend::redirect(int sampleRate) {
    saveRestoreEntries();
    std::string properties = "device.description='Kelmora Capture'";
    if (plainName(realSink_)) properties += std::string(" ") + restoreProperty + "=" + realSink_;
    properties += std::string(" ") + ownerProperty + "=" + std::to_string(getpid());
    const std::string arguments = std::string("sink_name=") + captureSinkName + " rate=" + std::to_string(sampleRate) +
                                  " channels=2 format=float32le sink_properties=\"" + properties + "\"";
    std::uint32_t module = PA_INVALID_INDEX;
    if (const int status = context_.await(PulseOperation(pa_context_load_module(context_.get(), "module-null-sink",
                                                                                arguments.c_str(), onIndex, &module)),
                                          replyTimeout)) {
        return status;
    }
    if (module == PA_INVALID_INDEX) return context_.error();
    module_ = module;
    moduleLoaded_ = true;

    Sink captureSink;
    if (const int status = awaitSink(captureSinkName, captureSink)) return status;
    // Streams that follow the default move by themselves and stay unpinned; only the rest is
    // moved explicitly.
    if (const int status = setDefaultSink(captureSinkName)) return status;
    awaitQuiet();
    Sink realSink;
    if (const int status = findSink(realSink_, realSink)) return status;
    if (const int status = moveStreams(realSink.index, captureSinkName, tap_.excludeCurrentProcess)) return status;
    recordSource_ = captureSink.monitor;
    return 0;
}

int PulseCaptureBackend::registerCallback(CaptureCallback callback) {
    PulseMainloop::Lock lock(loop_);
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
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragmentTime, &spec));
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
    return awaitSuccess(context_, pa_stream_cork(stream_.get(), 0, onStreamSuccess, &started), started);
}

void PulseCaptureBackend::stopDevice() noexcept {
    if (!stream_) return;
    PulseMainloop::Lock lock(loop_);
    bool stopped = false;
    awaitSuccess(context_, pa_stream_cork(stream_.get(), 1, onStreamSuccess, &stopped), stopped);
}

void PulseCaptureBackend::destroyCallback() noexcept {
    if (!stream_) return;
    PulseMainloop::Lock lock(loop_);
    stream_ = PulseStream();
}

void PulseCaptureBackend::destroyDevice() noexcept {
    if (!moduleLoaded_) return;
    PulseMainloop::Lock lock(loop_);
    if (context_.ready()) undoRedirect();
    moduleLoaded_ = false;
    savedEntries_.reset();
}

void PulseCaptureBackend::undoRedirect() {
    std::string current;
    if (defaultSink(current) == 0 && current == captureSinkName) setDefaultSink(realSink_);
    awaitQuiet();
    Sink captureSink;
    if (findSink(captureSinkName, captureSink) == 0) moveStreams(captureSink.index, realSink_, false);
    restoreRestoreEntries();
    unloadModule(module_);
}

void PulseCaptureBackend::destroyTap() noexcept {
    if (!context_) {
        loop_.stop();
        return;
    }
    {
        PulseMainloop::Lock lock(loop_);
        stream_ = PulseStream();
        context_ = PulseContext();
    }
    loop_.stop();
}

int PulseCaptureBackend::defaultSink(std::string& name) {
    std::string found;
    if (const int status = context_.await(
            PulseOperation(pa_context_get_server_info(context_.get(), onServerInfo, &found)), replyTimeout)) {
        return status;
    }
    if (found.empty()) return PA_ERR_NOENTITY;
    name = std::move(found);
    return 0;
}

int PulseCaptureBackend::findSink(const std::string& name, Sink& sink) {
    Sink found;
    ListReply<pa_sink_info> reply{[&](const pa_sink_info& info) {
        found.index = info.index;
        found.rate = info.sample_spec.rate;
        found.monitor = info.monitor_source_name ? info.monitor_source_name : "";
    }};
    if (const int status = awaitList(
            context_, pa_context_get_sink_info_by_name(context_.get(), name.c_str(), onListItem<pa_sink_info>, &reply),
            reply)) {
        return status;
    }
    sink = std::move(found);
    return 0;
}

int PulseCaptureBackend::awaitSink(const std::string& name, Sink& sink) {
    const auto deadline = Clock::now() + applyTimeout;
    for (;;) {
        const int status = findSink(name, sink);
        if (status != PA_ERR_NOENTITY) return status;
        if (Clock::now() >= deadline) return status;
        awaitEvent(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    }
}

int PulseCaptureBackend::setDefaultSink(const std::string& name) {
    const auto deadline = Clock::now() + applyTimeout;
    for (;;) {
        bool accepted = false;
        if (const int status = awaitSuccess(
                context_, pa_context_set_default_sink(context_.get(), name.c_str(), onSuccess, &accepted), accepted)) {
            return status;
        }
        // The session manager may apply it a moment later; it is asked again after a second.
        const auto retry = std::min(deadline, Clock::now() + 1s);
        for (;;) {
            std::string current;
            if (const int status = defaultSink(current)) return status;
            if (current == name) return 0;
            if (Clock::now() >= retry) break;
            awaitEvent(std::chrono::duration_cast<std::chrono::milliseconds>(retry - Clock::now()));
        }
        if (Clock::now() >= deadline) return PA_ERR_TIMEOUT;
    }
}

int PulseCaptureBackend::moveStreams(std::uint32_t fromSink, const std::string& toSink, bool keepOwnProcess) {
    const std::string ownProcess = std::to_string(getpid());
    std::vector<std::uint32_t> streams;
    ListReply<pa_sink_input_info> reply{[&](const pa_sink_input_info& info) {
        if (info.sink != fromSink) return;
        if (keepOwnProcess && property(info.proplist, PA_PROP_APPLICATION_PROCESS_ID) == ownProcess) return;
        streams.push_back(info.index);
    }};
    if (const int status = awaitList(
            context_, pa_context_get_sink_input_info_list(context_.get(), onListItem<pa_sink_input_info>, &reply),
            reply)) {
        return status;
    }
    // A stream may end or refuse to move meanwhile; the others are still moved.
    for (const std::uint32_t stream : streams) {
        bool moved = false;
        awaitSuccess(context_,
                     pa_context_move_sink_input_by_name(context_.get(), stream, toSink.c_str(), onSuccess, &moved),
                     moved);
    }
    return 0;
}

int PulseCaptureBackend::repairStaleRedirects() {
    struct Stale {
        std::uint32_t index;
        std::uint32_t module;
        std::string restore;
    };
    std::vector<Stale> stale;
    std::vector<std::string> others;
    ListReply<pa_sink_info> reply{[&](const pa_sink_info& info) {
        const std::string_view name = info.name ? info.name : "";
        if (name != captureSinkName) {
            others.emplace_back(name);
        } else if (!processAlive(property(info.proplist, ownerProperty))) {
            stale.push_back({info.index, info.owner_module, std::string(property(info.proplist, restoreProperty))});
        }
    }};
    if (const int status = awaitList(
            context_, pa_context_get_sink_info_list(context_.get(), onListItem<pa_sink_info>, &reply), reply)) {
        return status;
    }
    for (const Stale& sink : stale) {
        const bool restoreExists = std::find(others.begin(), others.end(), sink.restore) != others.end();
        const std::string target = restoreExists ? sink.restore : others.empty() ? std::string() : others.front();
        std::string current;
        if (!target.empty() && defaultSink(current) == 0 && current == captureSinkName) {
            setDefaultSink(target);
            awaitQuiet();
        }
        if (!target.empty()) moveStreams(sink.index, target, false);
        if (sink.module != PA_INVALID_INDEX) unloadModule(sink.module);
    }
    return 0;
}

void PulseCaptureBackend::saveRestoreEntries() {
    std::vector<RestoreEntry> entries;
    ListReply<pa_ext_stream_restore_info> reply{[&](const pa_ext_stream_restore_info& info) {
        RestoreEntry entry{info.name ? info.name : "", info.channel_map, info.volume, std::nullopt, info.mute};
        if (info.device) entry.device = info.device;
        entries.push_back(std::move(entry));
    }};
    const int status = awaitList(
        context_, pa_ext_stream_restore_read(context_.get(), onListItem<pa_ext_stream_restore_info>, &reply), reply);
    // Without the stream-restore extension nothing is remembered, and there is nothing to keep.
    if (status == 0) {
        savedEntries_ = std::move(entries);
    } else {
        savedEntries_.reset();
    }
}

void PulseCaptureBackend::restoreRestoreEntries() {
    if (!savedEntries_) return;
    std::vector<pa_ext_stream_restore_info> infos;
    infos.reserve(savedEntries_->size());
    for (const RestoreEntry& entry : *savedEntries_) {
        infos.push_back(pa_ext_stream_restore_info{entry.name.c_str(), entry.channelMap, entry.volume,
                                                   entry.device ? entry.device->c_str() : nullptr, entry.mute});
    }
    // libpulse insists on an array even for an empty database.
    const pa_ext_stream_restore_info none{};
    bool written = false;
    awaitSuccess(context_,
                 pa_ext_stream_restore_write(context_.get(), PA_UPDATE_SET, infos.empty() ? &none : infos.data(),
                                             static_cast<unsigned>(infos.size()), 0, onSuccess, &written),
                 written);
}

void PulseCaptureBackend::unloadModule(std::uint32_t module) {
    bool unloaded = false;
    awaitSuccess(context_, pa_context_unload_module(context_.get(), module, onSuccess, &unloaded), unloaded);
}

void PulseCaptureBackend::awaitEvent(std::chrono::milliseconds timeout) {
    const std::uint64_t seen = events_;
    loop_.waitUntil([&] { return events_ != seen || !context_.ready(); }, timeout);
}

void PulseCaptureBackend::awaitQuiet() {
    const auto limit = Clock::now() + quietLimit;
    while (context_.ready() && Clock::now() < limit) {
        const std::uint64_t seen = events_;
        if (!loop_.waitUntil([&] { return events_ != seen || !context_.ready(); }, quietTime)) return;
    }
}

}  // namespace kelmora
