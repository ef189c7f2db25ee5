#pragma once

#include "platform/PulseContext.hpp"
#include "platform/PulseMainloop.hpp"

#include <pulse/channelmap.h>
#include <pulse/def.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The sound-server requests the capture makes, each sent and awaited in one call on a connected
// context: 0 or the server's error code. Also counts the server's change events, so that a
// caller can wait for the session manager to apply a change.
//
// Threads: every method with the mainloop's lock held, on a thread other than the loop's own
// (the capture queue); the loop and the context must outlive the object.
class PulseRequests {
public:
    struct Sink {
        std::uint32_t index = 0;
        std::string name;
        std::uint32_t rate = 0;
        std::string monitor;
        std::uint32_t ownerModule = PA_INVALID_INDEX;
        std::map<std::string, std::string> properties;
    };
    // Who answers: its name ("PulseAudio (on PipeWire 0.3.65)" where PipeWire serves the
    // protocol) and its cookie, which PipeWire shares with its own protocol.
    struct Server {
        std::string name;
        std::uint32_t cookie = 0;
    };
    struct SinkInput {
        std::uint32_t index = 0;
        std::uint32_t sink = 0;
        std::string processID;
        // The name of its entry in the stream-restore database.
        std::string restoreName;
    };
    // One remembered stream of the stream-restore database.
    struct RestoreEntry {
        std::string name;
        pa_channel_map channelMap{};
        pa_cvolume volume{};
        std::optional<std::string> device;
        int mute = 0;
    };

    PulseRequests(PulseMainloop& loop, PulseContext& context) noexcept : loop_(loop), context_(context) {}
    PulseRequests(const PulseRequests&) = delete;
    PulseRequests& operator=(const PulseRequests&) = delete;
    ~PulseRequests();

    // Starts counting the events of sinks, streams and the server.
    int subscribe();

    int server(Server& server);
    int defaultSink(std::string& name);
    int findSink(const std::string& name, Sink& sink);
    int sinks(std::vector<Sink>& list);
    int sinkInputs(std::vector<SinkInput>& list);
    // Makes `name` the default sink and waits until the server reports it as such.
    int setDefaultSink(const std::string& name);
    // Waits until a sink of this name exists.
    int awaitSink(const std::string& name, Sink& sink);
    int moveSinkInput(std::uint32_t input, const std::string& sink);
    int loadModule(const std::string& name, const std::string& arguments, std::uint32_t& index);
    int unloadModule(std::uint32_t index);
    // PA_ERR_NOEXTENSION and the like where the server keeps no such database.
    int restoreEntries(std::vector<RestoreEntry>& entries);
    // Adds or replaces these entries; every other entry stays as it is.
    int replaceRestoreEntries(const std::vector<RestoreEntry>& entries);
    int deleteRestoreEntries(const std::vector<std::string>& names);

    // Waits until no server event came for a quarter second, at most two seconds: streams that
    // follow the default move after it changed, on PipeWire asynchronously.
    void awaitQuiet();

private:
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    void awaitEvent(std::chrono::milliseconds timeout);

    PulseMainloop& loop_;
    PulseContext& context_;
    // Server events seen so far; guarded by the mainloop's lock.
    std::uint64_t events_ = 0;
    bool subscribed_ = false;
};

}  // namespace kelmora
