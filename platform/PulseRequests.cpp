#include "platform/PulseRequests.hpp"

#include "platform/PulseOperation.hpp"

#include <pulse/error.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace kelmora {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto replyTimeout = 5s;
// How long the session manager may take to apply a new default or to show a new sink.
constexpr auto applyTimeout = 5s;
constexpr auto quietTime = 250ms;
constexpr auto quietLimit = 2s;

// Callback data for requests that answer with a list. It must stay in place until the request has
// finished or was cancelled, because libpulse holds its address.
template <class Info>
struct ListReply {
    std::function<void(const Info&)> visit;
    bool failed = false;
};

// libpulse calls this once for each entry with `eol` 0, then once more with a positive value at
// the end or a negative one on an error. `info` is valid only during the call, so `visit` has to
// copy what it keeps.
template <class Info>
void onListItem(pa_context*, const Info* info, int eol, void* user) {
    auto* reply = static_cast<ListReply<Info>*>(user);
    if (eol < 0) {
        reply->failed = true;
    } else if (eol == 0 && info) {
        reply->visit(*info);
    }
}

// A status of 0 from await() only says that the reply arrived; whether the server refused the
// request is known from `failed`.
template <class Info>
int awaitList(PulseContext& context, pa_operation* operation, const ListReply<Info>& reply) {
    if (const int status = context.await(PulseOperation(operation), replyTimeout)) return status;
    return reply.failed ? context.error() : 0;
}

void onSuccess(pa_context*, int success, void* user) {
    *static_cast<bool*>(user) = success != 0;
}

// `succeeded` is a reference because onSuccess sets the flag during the wait; a copy would still
// hold the initial false.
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

void onServer(pa_context*, const pa_server_info* info, void* user) {
    if (!info) return;
    auto& server = *static_cast<PulseRequests::Server*>(user);
    server.name = info->server_name ? info->server_name : "";
    server.cookie = info->cookie;
}

std::map<std::string, std::string> textProperties(const pa_proplist* properties) {
    std::map<std::string, std::string> texts;
    if (!properties) return texts;
    // pa_proplist_iterate keeps its position in `state`, which has to start as null.
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(properties, &state)) {
        // A value that is not text yields null and is left out.
        if (const char* value = pa_proplist_gets(properties, key)) texts.emplace(key, value);
    }
    return texts;
}

// What the stream-restore database files a stream under: the name the server noted on the
// stream, else the one it would give it (by role, application id, application name, title).
std::string restoreNameOf(const pa_proplist* properties) {
    if (!properties) return {};
    if (const char* noted = pa_proplist_gets(properties, "module-stream-restore.id")) return noted;
    constexpr std::pair<const char*, const char*> groups[] = {
        {PA_PROP_MEDIA_ROLE, "sink-input-by-media-role:"},
        {PA_PROP_APPLICATION_ID, "sink-input-by-application-id:"},
        {PA_PROP_APPLICATION_NAME, "sink-input-by-application-name:"},
        {PA_PROP_MEDIA_NAME, "sink-input-by-media-name:"},
    };
    for (const auto& [key, prefix] : groups) {
        if (const char* value = pa_proplist_gets(properties, key)) return prefix + std::string(value);
    }
    return {};
}

// Copies everything out of libpulse's memory. Absent names become empty strings, since a
// std::string must not be built from a null pointer.
PulseRequests::Sink sinkOf(const pa_sink_info& info) {
    return {info.index,
            info.name ? info.name : "",
            info.sample_spec.rate,
            info.monitor_source_name ? info.monitor_source_name : "",
            info.owner_module,
            textProperties(info.proplist)};
}

}  // namespace

PulseRequests::~PulseRequests() {
    // The callback holds a pointer to this object, so it must not outlive it. An object that never
    // subscribed leaves the context's callback alone.
    if (subscribed_ && context_) pa_context_set_subscribe_callback(context_.get(), nullptr, nullptr);
}

void PulseRequests::onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
    auto* requests = static_cast<PulseRequests*>(self);
    // This runs on the loop's thread with its lock held, which is what protects the counter.
    ++requests->events_;
    requests->loop_.signal();
}

int PulseRequests::subscribe() {
    // The callback is installed before the request, so that the first events are counted.
    // subscribed_ is set even if the server then refuses, because the destructor has to remove the
    // callback in that case too.
    pa_context_set_subscribe_callback(context_.get(), onEvent, this);
    subscribed_ = true;
    bool accepted = false;
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                          PA_SUBSCRIPTION_MASK_SERVER);
    return awaitSuccess(context_, pa_context_subscribe(context_.get(), mask, onSuccess, &accepted), accepted);
}

int PulseRequests::server(Server& server) {
    Server found;
    if (const int status = context_.await(PulseOperation(pa_context_get_server_info(context_.get(), onServer, &found)),
                                          replyTimeout)) {
        return status;
    }
    server = std::move(found);
    return 0;
}

int PulseRequests::defaultSink(std::string& name) {
    std::string found;
    if (const int status = context_.await(
            PulseOperation(pa_context_get_server_info(context_.get(), onServerInfo, &found)), replyTimeout)) {
        return status;
    }
    // The name stays empty when the server reports no default sink, and that counts as an error
    // here.
    if (found.empty()) return PA_ERR_NOENTITY;
    name = std::move(found);
    return 0;
}

int PulseRequests::findSink(const std::string& name, Sink& sink) {
    Sink found;
    ListReply<pa_sink_info> reply{[&](const pa_sink_info& info) { found = sinkOf(info); }};
    if (const int status = awaitList(
            context_, pa_context_get_sink_info_by_name(context_.get(), name.c_str(), onListItem<pa_sink_info>, &reply),
            reply)) {
        return status;
    }
    sink = std::move(found);
    return 0;
}

int PulseRequests::sinks(std::vector<Sink>& list) {
    std::vector<Sink> found;
    ListReply<pa_sink_info> reply{[&](const pa_sink_info& info) { found.push_back(sinkOf(info)); }};
    if (const int status = awaitList(
            context_, pa_context_get_sink_info_list(context_.get(), onListItem<pa_sink_info>, &reply), reply)) {
        return status;
    }
    list = std::move(found);
    return 0;
}

int PulseRequests::sinkInputs(std::vector<SinkInput>& list) {
    std::vector<SinkInput> found;
    ListReply<pa_sink_input_info> reply{[&](const pa_sink_input_info& info) {
        const char* process = info.proplist ? pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
        found.push_back({info.index, info.sink, process ? process : "", restoreNameOf(info.proplist)});
    }};
    if (const int status = awaitList(
            context_, pa_context_get_sink_input_info_list(context_.get(), onListItem<pa_sink_input_info>, &reply),
            reply)) {
        return status;
    }
    list = std::move(found);
    return 0;
}

// Success of the request is not enough: the default is read back until it matches. With quick
// replies and no change, the request goes out at about 0, 1, 2, 3 and 4 seconds, and
// PA_ERR_TIMEOUT follows at 5. Time spent waiting for a reply has its own limit and can extend
// this.
int PulseRequests::setDefaultSink(const std::string& name) {
    const auto deadline = Clock::now() + applyTimeout;
    for (;;) {
        bool accepted = false;
        if (const int status = awaitSuccess(
                context_, pa_context_set_default_sink(context_.get(), name.c_str(), onSuccess, &accepted), accepted)) {
            return status;
        }
        // The session manager may apply it a moment later; it is asked again after a second.
        const auto retry = std::min(deadline, Clock::now() + 1s);
        // Within one round the default is read again after each server event, without repeating
        // the request.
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

int PulseRequests::awaitSink(const std::string& name, Sink& sink) {
    const auto deadline = Clock::now() + applyTimeout;
    for (;;) {
        const int status = findSink(name, sink);
        // Only a missing sink is worth waiting for; success and other errors are returned at once.
        if (status != PA_ERR_NOENTITY) return status;
        if (Clock::now() >= deadline) return status;
        awaitEvent(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    }
}

int PulseRequests::moveSinkInput(std::uint32_t input, const std::string& sink) {
    bool moved = false;
    return awaitSuccess(
        context_, pa_context_move_sink_input_by_name(context_.get(), input, sink.c_str(), onSuccess, &moved), moved);
}

int PulseRequests::loadModule(const std::string& name, const std::string& arguments, std::uint32_t& index) {
    // The invalid index marks failure: it remains, or is reported by the server, when no module
    // was loaded.
    std::uint32_t loaded = PA_INVALID_INDEX;
    if (const int status = context_.await(
            PulseOperation(pa_context_load_module(context_.get(), name.c_str(), arguments.c_str(), onIndex, &loaded)),
            replyTimeout)) {
        return status;
    }
    if (loaded == PA_INVALID_INDEX) return context_.error();
    index = loaded;
    return 0;
}

int PulseRequests::unloadModule(std::uint32_t index) {
    bool unloaded = false;
    return awaitSuccess(context_, pa_context_unload_module(context_.get(), index, onSuccess, &unloaded), unloaded);
}

int PulseRequests::restoreEntries(std::vector<RestoreEntry>& entries) {
    std::vector<RestoreEntry> found;
    ListReply<pa_ext_stream_restore_info> reply{[&](const pa_ext_stream_restore_info& info) {
        RestoreEntry entry{info.name ? info.name : "", info.channel_map, info.volume, std::nullopt, info.mute};
        // An entry without a device stays distinct from one with an empty name, so it can be
        // written back as null.
        if (info.device) entry.device = info.device;
        found.push_back(std::move(entry));
    }};
    if (const int status = awaitList(
            context_, pa_ext_stream_restore_read(context_.get(), onListItem<pa_ext_stream_restore_info>, &reply),
            reply)) {
        return status;
    }
    entries = std::move(found);
    return 0;
}

int PulseRequests::replaceRestoreEntries(const std::vector<RestoreEntry>& entries) {
    // With nothing to write, success is returned without asking the server.
    if (entries.empty()) return 0;
    std::vector<pa_ext_stream_restore_info> infos;
    infos.reserve(entries.size());
    for (const RestoreEntry& entry : entries) {
        // The structures borrow their strings from `entries`, which must stay unchanged while the
        // request is made.
        infos.push_back(pa_ext_stream_restore_info{entry.name.c_str(), entry.channelMap, entry.volume,
                                                   entry.device ? entry.device->c_str() : nullptr, entry.mute});
    }
    bool written = false;
    // PA_UPDATE_REPLACE touches only the entries given here, and the 0 asks the server not to
    // apply them to streams that are already playing.
    return awaitSuccess(context_,
                        pa_ext_stream_restore_write(context_.get(), PA_UPDATE_REPLACE, infos.data(),
                                                    static_cast<unsigned>(infos.size()), 0, onSuccess, &written),
                        written);
}

int PulseRequests::deleteRestoreEntries(const std::vector<std::string>& names) {
    if (names.empty()) return 0;
    std::vector<const char*> pointers;
    pointers.reserve(names.size() + 1);
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    pointers.push_back(nullptr);
    bool deleted = false;
    return awaitSuccess(context_, pa_ext_stream_restore_delete(context_.get(), pointers.data(), onSuccess, &deleted),
                        deleted);
}

void PulseRequests::awaitEvent(std::chrono::milliseconds timeout) {
    // Any subscribed event ends the wait, whatever it is about, so callers check their own
    // condition again in a loop. A lost connection ends it too.
    const std::uint64_t seen = events_;
    loop_.waitUntil([&] { return events_ != seen || !context_.ready(); }, timeout);
}

// Each event starts a new quiet period: with events at 100 and 300 ms, this returns at about 550
// ms.
void PulseRequests::awaitQuiet() {
    const auto limit = Clock::now() + quietLimit;
    while (context_.ready() && Clock::now() < limit) {
        const std::uint64_t seen = events_;
        // False means that the whole quiet period passed without an event on a working connection.
        if (!loop_.waitUntil([&] { return events_ != seen || !context_.ready(); }, quietTime)) return;
    }
}

}  // namespace kelmora
