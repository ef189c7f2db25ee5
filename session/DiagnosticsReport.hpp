#pragma once

#include "protocol/AudioFormat.hpp"
#include "session/ReportNote.hpp"
#include "session/RouteReport.hpp"
#include "session/StreamCounters.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelmora {

// The diagnostics as a value, in the order the application writes them: the route, the stream
// mode, the ffmpeg found, the counters of a running stream, then the notes. A part that does
// not apply is absent. Any thread.
struct DiagnosticsReport {
    std::optional<RouteReport> route{};
    std::optional<AudioFormat> mode{};
    std::optional<std::string> ffmpeg{};
    std::optional<StreamCounters> stream{};
    std::vector<ReportNote> notes{};

    friend bool operator==(const DiagnosticsReport&, const DiagnosticsReport&) = default;
};

}  // namespace kelmora
