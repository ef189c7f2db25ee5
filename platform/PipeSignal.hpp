#pragma once

namespace kelmora {

// Linux has no per-descriptor switch that turns the broken-pipe signal into an error for
// writes to a pipe, so the whole process ignores SIGPIPE: a write to a child that has gone
// away then fails with EPIPE instead of ending the application. The application calls this
// once at start, before any thread exists; it is idempotent and may be called again from any
// thread. False when the disposition could not be changed.
bool ignoreBrokenPipeSignal() noexcept;

// True when SIGPIPE is ignored by this process. Any thread.
bool brokenPipeSignalIgnored() noexcept;

}  // namespace kelmora
