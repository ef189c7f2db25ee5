#pragma once

#include "capture/RestoreEntryLedger.hpp"
#include "platform/PulseRequests.hpp"

#include <cstdint>
#include <string>

namespace kelmora {

// Takes the desktop's sound off its output while a capture runs. Muting the output would
// silence what is recorded as well, so instead a null sink "kelmora_capture" becomes the default
// and every stream is moved into it; the capture records its monitor. undo() puts everything
// back; repairStale() undoes a redirect that a crashed run left behind.
//
// The null sink carries who made it (pid and process start time) and which sink it replaced,
// so that a later run can tell a live redirect from a dead one.
//
// Threads: with the mainloop's lock held, on the capture queue.
class SinkRedirect {
public:
    static constexpr const char* sinkName = "kelmora_capture";

    SinkRedirect(PulseRequests& requests, std::string realSink) : requests_(requests), realSink_(std::move(realSink)) {}
    SinkRedirect(const SinkRedirect&) = delete;
    SinkRedirect& operator=(const SinkRedirect&) = delete;

    // 0 or the server's error code; what was set up before a failure stays for undo().
    int apply(int sampleRate, bool keepOwnProcess);
    // The source to record: the null sink's monitor once applied.
    const std::string& monitor() const { return monitor_; }
    // Idempotent; a redirect never applied leaves nothing to undo.
    void undo();

    // Undoes every redirect whose owner no longer runs: the default and the streams go back to
    // the sink it replaced (or the first other sink), its null sink is unloaded, and the entries
    // of the stream-restore database that point at it lose that device again.
    static int repairStale(PulseRequests& requests);

private:
    std::string moduleArguments(int sampleRate) const;

    PulseRequests& requests_;
    const std::string realSink_;
    RestoreEntryLedger ledger_;
    std::string monitor_;
    std::uint32_t module_ = 0;
    bool loaded_ = false;
};

}  // namespace kelmora
