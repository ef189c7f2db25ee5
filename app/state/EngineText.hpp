#pragma once

#include "protocol/AudioFormat.hpp"
#include "protocol/Failure.hpp"
#include "session/Bridge.hpp"
#include "session/BridgeStatus.hpp"
#include "session/DiagnosticsReport.hpp"

#include <QCoreApplication>
#include <QString>

namespace kelmora {

// The one place where the engine's values become the user's words, in the installed language
// (Translations): the controller's status, failures, the diagnostics report, the format names
// and the volume errors. Views decide on the values and show these texts; nothing compares
// them. Main thread only.
class EngineText {
    Q_DECLARE_TR_FUNCTIONS(EngineText)

public:
    static QString status(const BridgeStatus& status);
    static QString failure(const Failure& failure);
    // What a failed connection check of the speaker at `address` means, in one plain sentence,
    // and its particulars (none where the sentence says it all).
    static QString checkFailure(const Failure& failure, const QString& address);
    static QString checkParticulars(const Failure& failure);
    // Why a typed address is not a speaker's (BridgeModel::isSpeakerAddress): the words under an
    // address field.
    static QString speakerAddressRule();
    static QString report(const DiagnosticsReport& report);
    static QString formatLabel(AudioFormat format);
    static QString volumeError(Bridge::VolumeError error);

    // "1.41 Mbit/s" ("1,41 Mbit/s" in German), "—" without a rate.
    static QString rate(std::optional<double> megabitsPerSecond);

private:
    static QString system(SystemReason reason, const QString& libraryText);
    static QString captureStep(const QString& step, const Failure& failure);
    // The words of a capture step, by its failure kind.
    static QString captureStepName(ErrorKind step);
    static QString note(const ReportNote& note);
    static QString route(const RouteReport& route);
    static QString counters(const StreamCounters& counters);
    static QString transport(const StreamCounters::Transport& transport);
};

}  // namespace kelmora
