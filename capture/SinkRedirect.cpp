/*
 * Loads a null sink, makes it the default and moves the remaining streams into it, then reverses
 * this from the members in undo() or, for a dead owner, from the properties stored on the sink in
 * repairStale(). Both ways back follow one order: default, streams, restore entries, module. The
 * ledger wraps the explicit moves, so that entries they rewrote can be told from entries changed
 * by others.
 */
#include "capture/SinkRedirect.hpp"

#include "platform/ProcessStartTime.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace kelmora {

namespace {

constexpr const char* ownerProperty = "kelmora.owner_pid";
constexpr const char* ownerStartProperty = "kelmora.owner_start";
constexpr const char* restoreProperty = "kelmora.restore_sink";

std::string property(const PulseRequests::Sink& sink, const char* key) {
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
bool ownerAlive(const PulseRequests::Sink& sink) {
    pid_t pid = 0;
    // A sink without a usable owner pid counts as abandoned.
    if (!parse(property(sink, ownerProperty), pid) || pid <= 0) return false;
    const auto started = processStartTime(pid);
    if (!started) return false;
    const std::string recorded = property(sink, ownerStartProperty);
    std::uint64_t ticks = 0;
    // Comparing the start time catches a pid that has since been given to another process. A
    // recorded time that does not parse counts as a mismatch.
    return recorded.empty() || (parse(recorded, ticks) && ticks == *started);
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
int moveStreams(PulseRequests& requests, std::uint32_t fromSink, const std::string& toSink, bool keepOwnProcess) {
    const std::string ownProcess = std::to_string(getpid());
    std::vector<PulseRequests::SinkInput> inputs;
    if (const int status = requests.sinkInputs(inputs)) return status;
    for (const auto& input : inputs) {
        if (input.sink != fromSink) continue;
        if (keepOwnProcess && input.processID == ownProcess) continue;
        requests.moveSinkInput(input.index, toSink);
    }
    return 0;
}

}  // namespace

std::string SinkRedirect::moduleArguments(int sampleRate) const {
    std::string properties = "device.description='Kelmora Capture'";
    // Without this property repairStale() finds no sink by that name and falls back to the first
    // other one.
    if (plainName(realSink_)) properties += std::string(" ") + restoreProperty + "=" + realSink_;
    properties += std::string(" ") + ownerProperty + "=" + std::to_string(getpid());
    if (const auto started = processStartTime(getpid())) {
        properties += std::string(" ") + ownerStartProperty + "=" + std::to_string(*started);
    }
    // The double quotes hold the property list together as one module argument; the single quotes
    // inside do the same for the description, which contains a space.
    return std::string("sink_name=") + sinkName + " rate=" + std::to_string(sampleRate) +
           " channels=2 format=float32le sink_properties=\"" + properties + "\"";
}

int SinkRedirect::apply(int sampleRate, bool keepOwnProcess) {
    if (const int status = requests_.loadModule("module-null-sink", moduleArguments(sampleRate), module_)) {
        return status;
    }
    // Set before the steps that can still fail, so that undo() also cleans up after a partly
    // completed apply().
    loaded_ = true;

    PulseRequests::Sink captureSink;
    if (const int status = requests_.awaitSink(sinkName, captureSink)) return status;
    // Streams that follow the default move by themselves and stay unpinned; only the rest is
    // moved explicitly.
    if (const int status = requests_.setDefaultSink(sinkName)) return status;
    // Streams still on their way to the new default would otherwise be listed on the old sink,
    // moved explicitly and so pinned.
    requests_.awaitQuiet();
    PulseRequests::Sink realSink;
    // Looked up for its index, because streams name their sink by index and not by name.
    if (const int status = requests_.findSink(realSink_, realSink)) return status;
    // The callback returns nothing, so the status leaves it through this variable.
    int moved = 0;
    ledger_.recordMoves(requests_, [&] { moved = moveStreams(requests_, realSink.index, sinkName, keepOwnProcess); });
    if (moved) return moved;
    monitor_ = captureSink.monitor;
    return 0;
}

void SinkRedirect::undo() {
    if (!loaded_) return;
    loaded_ = false;
    std::string current;
    // A default chosen by someone else during the capture is left alone.
    if (requests_.defaultSink(current) == 0 && current == sinkName) requests_.setDefaultSink(realSink_);
    requests_.awaitQuiet();
    PulseRequests::Sink captureSink;
    if (requests_.findSink(sinkName, captureSink) == 0) {
        // Own streams are moved as well this time, since the sink they may be playing into is
        // about to go.
        ledger_.recordMoves(requests_, [&] { moveStreams(requests_, captureSink.index, realSink_, false); });
    }
    // Has to follow the move back, which rewrites entries itself and so changes what the ledger
    // compares against.
    ledger_.restore(requests_);
    requests_.unloadModule(module_);
}

int SinkRedirect::repairStale(PulseRequests& requests) {
    std::vector<PulseRequests::Sink> sinks;
    if (const int status = requests.sinks(sinks)) return status;
    std::vector<std::string> others;
    for (const auto& sink : sinks) {
        if (sink.name != sinkName) others.push_back(sink.name);
    }
    for (const auto& sink : sinks) {
        if (sink.name != sinkName || ownerAlive(sink)) continue;
        const std::string restore = property(sink, restoreProperty);
        const bool restoreExists = std::find(others.begin(), others.end(), restore) != others.end();
        // With the other sinks "hdmi" and "usb", a recorded "usb" gives "usb" and a recorded
        // "gone" gives "hdmi". With no other sink the target is empty, and the default and the
        // streams stay where they are.
        const std::string target = restoreExists ? restore : others.empty() ? std::string() : others.front();
        RestoreEntryLedger ledger;
        // Must come before the moves: afterwards the entries may name the target and no longer
        // match the capture sink. As the ledger keeps the first value to restore, adopted entries
        // end without a device even though the move rewrites them.
        ledger.adoptEntriesOf(requests, sinkName);
        std::string current;
        if (!target.empty() && requests.defaultSink(current) == 0 && current == sinkName) {
            requests.setDefaultSink(target);
            requests.awaitQuiet();
        }
        if (!target.empty()) {
            ledger.recordMoves(requests, [&] { moveStreams(requests, sink.index, target, false); });
        }
        ledger.restore(requests);
        // The invalid index marks a sink that no module owns, so there is nothing to unload.
        if (sink.ownerModule != PA_INVALID_INDEX) requests.unloadModule(sink.ownerModule);
    }
    return 0;
}

}  // namespace kelmora
