#include "capture/SinkRedirect.hpp"

#include "platform/ProcessStartTime.hpp"

#include <pulse/error.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace kelmora {

namespace {

using Sink = PulseRequests::Sink;

constexpr const char* ownerProperty = "kelmora.owner_pid";
constexpr const char* ownerStartProperty = "kelmora.owner_start";
constexpr const char* restoreProperty = "kelmora.restore_sink";

std::string property(const Sink& sink, const char* key) {
    const auto found = sink.properties.find(key);
    return found == sink.properties.end() ? std::string() : found->second;
}

// The whole text has to be a number: "12" passes, while "12a" and an empty string fail. A missing
// property, which property() returns as empty, is therefore rejected here too.
template <class Number>
bool parse(std::string_view text, Number& number) {
    const char* end = text.data() + text.size();
    const auto [parsedTo, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && parsedTo == end;
}

// The sink's owner still runs: the same pid, started at the same time (when that was recorded).
bool ownerAlive(const Sink& sink) {
    pid_t pid = 0;
    if (!parse(property(sink, ownerProperty), pid) || pid <= 0) return false;
    const auto started = processStartTime(pid);
    if (!started) return false;
    const std::string recorded = property(sink, ownerStartProperty);
    std::uint64_t ticks = 0;
    return recorded.empty() || (parse(recorded, ticks) && ticks == *started);
}

// The ledger was written by the process that made this sink.
bool madeBy(const Sink& sink, const RedirectLedger& ledger) {
    return property(sink, ownerProperty) == std::to_string(ledger.owner.pid) &&
           property(sink, ownerStartProperty) == std::to_string(ledger.owner.started);
}

// Sink names are written into a module argument: only plain names, which cannot add arguments
// or properties of their own.
bool plainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == ':';
    });
}

// A stream may end or refuse to move meanwhile; the others are still moved.
void moveStreams(PulseRequests& requests, const std::vector<PulseRequests::SinkInput>& inputs,
                 const std::string& toSink) {
    for (const auto& input : inputs)
        requests.moveSinkInput(input.index, toSink);
}

std::vector<PulseRequests::SinkInput> streamsOn(PulseRequests& requests, std::uint32_t sink) {
    std::vector<PulseRequests::SinkInput> inputs;
    requests.sinkInputs(inputs);
    std::erase_if(inputs, [&](const auto& input) { return input.sink != sink; });
    return inputs;
}

bool isPinned(const PulseRequests::SinkInput& input, const std::vector<std::uint32_t>& pinned) {
    return std::find(pinned.begin(), pinned.end(), input.index) != pinned.end();
}

// Puts back what a redirect changed, in the order that keeps every stream's choice: the pinned
// streams onto their sink while the null sink is still the default (a pin again), then the
// default, then what is left on the null sink (it follows the default again), then the entries
// of the stream-restore database. Without the null sink (the server lost it) only the default
// and the entries remain to put back; the server may still name the lost sink as the default.
void putBack(PulseRequests& requests, const std::optional<Sink>& captureSink, const std::string& realSink,
             const std::vector<std::uint32_t>& pinned, RestoreEntryLedger& entries) {
    std::vector<Sink> sinks;
    requests.sinks(sinks);
    const auto named = [&](const std::string& name) {
        return std::any_of(sinks.begin(), sinks.end(), [&](const Sink& sink) { return sink.name == name; });
    };
    std::string target = named(realSink) ? realSink : std::string();
    if (target.empty()) {
        const auto other =
            std::find_if(sinks.begin(), sinks.end(), [](const Sink& s) { return s.name != SinkRedirect::sinkName; });
        if (other != sinks.end()) target = other->name;
    }
    if (!captureSink) {
        if (named(realSink)) requests.setDefaultSink(realSink);
        entries.restore(requests);
        return;
    }
    if (named(realSink) && !pinned.empty()) {
        entries.recordMoves(requests, [&] {
            auto inputs = streamsOn(requests, captureSink->index);
            std::erase_if(inputs, [&](const auto& input) { return !isPinned(input, pinned); });
            moveStreams(requests, inputs, realSink);
        });
    }
    std::string current;
    if (!target.empty() && requests.defaultSink(current) == 0 && current == SinkRedirect::sinkName) {
        requests.setDefaultSink(target);
        requests.awaitQuiet();
    }
    if (!target.empty()) {
        entries.recordMoves(requests, [&] { moveStreams(requests, streamsOn(requests, captureSink->index), target); });
    }
    entries.restore(requests);
}

}  // namespace

std::string SinkRedirect::moduleArguments(int sampleRate) const {
    // The session manager of PipeWire keeps the volume of a sink without routes under its name
    // for good; claiming routes leaves it nothing to keep (and the sink starts at full volume).
    std::string properties = "device.description='Kelmora Capture' device.routes=1";
    if (plainName(realSink_)) properties += std::string(" ") + restoreProperty + "=" + realSink_;
    properties += std::string(" ") + ownerProperty + "=" + std::to_string(ledger_.owner.pid);
    properties += std::string(" ") + ownerStartProperty + "=" + std::to_string(ledger_.owner.started);
    return std::string("sink_name=") + sinkName + " rate=" + std::to_string(sampleRate) +
           " channels=2 format=float32le sink_properties=\"" + properties + "\"";
}

bool SinkRedirect::writeLedger() {
    ledger_.entries = entries_.changes();
    return file_.save(ledger_);
}

int SinkRedirect::apply(int sampleRate, bool keepOwnProcess) {
    ledger_.owner = ProcessIdentity::current();
    ledger_.realSink = realSink_;
    // Another running redirect's ledger is not overwritten (its null sink would be in the way).
    if (const auto held = file_.load(); held && held->owner != ledger_.owner && held->owner.alive()) {
        return PA_ERR_EXIST;
    }
    if (!writeLedger()) return PA_ERR_IO;
    if (const int status = requests_.loadModule("module-null-sink", moduleArguments(sampleRate), module_)) {
        return status;
    }
    loaded_ = true;

    Sink captureSink;
    if (const int status = requests_.awaitSink(sinkName, captureSink)) return status;
    // Streams that follow the default move by themselves and stay unpinned.
    if (const int status = requests_.setDefaultSink(sinkName)) return status;
    requests_.awaitQuiet();
    Sink realSink;
    if (const int status = requests_.findSink(realSink_, realSink)) return status;

    // What stayed is pinned to the real sink: it is moved, noted first.
    auto pinned = streamsOn(requests_, realSink.index);
    const std::string ownProcess = std::to_string(getpid());
    if (keepOwnProcess) std::erase_if(pinned, [&](const auto& input) { return input.processID == ownProcess; });
    const auto before = RestoreEntryLedger::devices(requests_);
    for (const auto& input : pinned) {
        ledger_.pinned.push_back(input.index);
        if (!before || input.restoreName.empty()) continue;
        const auto entry = before->find(input.restoreName);
        // A move onto the default sink takes the device out of the stream's entry.
        entries_.expect(input.restoreName, entry == before->end() ? std::nullopt : entry->second, std::nullopt);
    }
    if (!pinned.empty()) {
        if (!writeLedger()) return PA_ERR_IO;
        entries_.recordMoves(requests_, [&] { moveStreams(requests_, pinned, sinkName); });
        writeLedger();
    }
    monitor_ = captureSink.monitor;
    return 0;
}

void SinkRedirect::undo() {
    if (!loaded_) return;
    loaded_ = false;
    Sink captureSink;
    const bool present = requests_.findSink(sinkName, captureSink) == 0;
    putBack(requests_, present ? std::optional<Sink>(captureSink) : std::nullopt, realSink_, ledger_.pinned, entries_);
    requests_.unloadModule(module_);
    if (const auto stored = file_.load(); stored && stored->owner == ledger_.owner) file_.remove();
}

int SinkRedirect::repairStale(PulseRequests& requests, const RedirectLedgerFile& file) {
    std::vector<Sink> sinks;
    if (const int status = requests.sinks(sinks)) return status;
    const auto capture = std::find_if(sinks.begin(), sinks.end(), [](const Sink& s) { return s.name == sinkName; });
    const auto ledger = file.load();
    if (capture == sinks.end()) {
        if (!ledger) return 0;
        // The server lost the null sink, and with it the redirect: it is stale whoever made it.
        RestoreEntryLedger entries(ledger->entries);
        putBack(requests, std::nullopt, ledger->realSink, {}, entries);
        file.remove();
        return 0;
    }
    if (ownerAlive(*capture)) return 0;
    if (ledger && madeBy(*capture, *ledger)) {
        RestoreEntryLedger entries(ledger->entries);
        putBack(requests, *capture, ledger->realSink, ledger->pinned, entries);
    } else {
        RestoreEntryLedger entries;
        entries.adoptEntriesOf(requests, sinkName);
        putBack(requests, *capture, property(*capture, restoreProperty), {}, entries);
    }
    if (capture->ownerModule != PA_INVALID_INDEX) requests.unloadModule(capture->ownerModule);
    if (ledger && !ledger->owner.alive()) file.remove();
    return 0;
}

}  // namespace kelmora
