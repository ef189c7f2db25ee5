#pragma once

// The controller's status and notes in a line, for the messages of failed expectations.

#include "session/Bridge.hpp"

#include <ostream>
#include <string>

namespace kelmora {

inline void PrintTo(const ReportNote& note, std::ostream* out) {
    *out << "note " << static_cast<int>(note.kind) << " attempt " << note.attempt << "/" << note.attempts << " port "
         << note.port;
    if (note.failure) *out << " " << note.failure->summary();
}

namespace testing {

inline std::string describe(const Bridge& bridge) {
    std::string text = "phase " + std::to_string(static_cast<int>(bridge.status().phase));
    if (bridge.status().failure) text += " " + bridge.status().failure->summary();
    for (const auto& note : bridge.diagnostics().notes) {
        text += "; note " + std::to_string(static_cast<int>(note.kind));
        if (note.failure) text += " " + note.failure->summary();
    }
    return text;
}

}  // namespace testing
}  // namespace kelmora
