#pragma once

#include "capture/RedirectLedger.hpp"
#include "capture/RedirectLedgerFile.hpp"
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
// Both servers take a move onto the default sink as "follow the default from now on", and a
// move onto any other sink as a pin to it. So the streams that follow the default are never
// moved: they follow the null sink and back. The streams that stay on the real sink when the
// default moves away are pinned to it; they are moved, and moved back while the null sink is
// still the default, which pins them to the real sink again.
//
// Before its first change the redirect writes down what it is about to change (RedirectLedger,
// in a RedirectLedgerFile), and keeps that file up to date until everything is back, so that a
// repair can put things back after the application or the server died, even once the null
// sink is gone with the server. The null sink also carries who made it (pid and process start
// time) and which sink it replaced, for a repair without the file.
//
// Threads: with the mainloop's lock held, on the capture queue.
class SinkRedirect {
public:
    static constexpr const char* sinkName = "kelmora_capture";

    SinkRedirect(PulseRequests& requests, std::string realSink, RedirectLedgerFile file)
        : requests_(requests), realSink_(std::move(realSink)), file_(std::move(file)) {}
    SinkRedirect(const SinkRedirect&) = delete;
    SinkRedirect& operator=(const SinkRedirect&) = delete;

    // 0 or the server's error code: PA_ERR_IO when the ledger cannot be written, PA_ERR_EXIST
    // when a running redirect of another process holds it; then nothing is changed. What was
    // set up before a later failure stays for undo().
    int apply(int sampleRate, bool keepOwnProcess);
    // The source to record: the null sink's monitor once applied.
    const std::string& monitor() const { return monitor_; }
    // Idempotent; a redirect never applied leaves nothing to undo.
    void undo();

    // Undoes every redirect whose owner no longer runs, or whose null sink the server lost: the
    // pinned streams go back to their sink, the default and the other streams to the sink it
    // replaced (or the first other sink), its null sink is unloaded, and the entries of the
    // stream-restore database that it rewrote get their device back. `file` is the ledger file
    // of this server.
    static int repairStale(PulseRequests& requests, const RedirectLedgerFile& file);

private:
    std::string moduleArguments(int sampleRate) const;
    bool writeLedger();

    PulseRequests& requests_;
    const std::string realSink_;
    const RedirectLedgerFile file_;
    RedirectLedger ledger_;
    RestoreEntryLedger entries_;
    std::string monitor_;
    std::uint32_t module_ = 0;
    bool loaded_ = false;
};

}  // namespace kelmora
