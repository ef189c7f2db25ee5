#include "app/integration/StreamEndNotice.hpp"

#include <QCoreApplication>
#include <QThread>

#include <cassert>

namespace kelmora {

namespace {

bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool isCaptureFailure(const std::optional<Failure>& failure) {
    if (!failure) return false;
    switch (failure->kind) {
        case ErrorKind::captureTapFailed:
        case ErrorKind::captureFormatFailed:
        case ErrorKind::captureDeviceFailed:
        case ErrorKind::captureCallbackFailed:
        case ErrorKind::captureStartFailed:
            return true;
        default:
            return false;
    }
}

}  // namespace

StreamEndNotice::StreamEndNotice(BridgeModel& model, Settings& settings, Hooks hooks, QDBusConnection bus)
    : model_(model), settings_(settings), hooks_(std::move(hooks)), notifications_("Dashboard öffnen", std::move(bus)) {
    assert(onMainThread());
    connect(&model_, &BridgeModel::statusChanged, this, &StreamEndNotice::statusChanged);
    connect(&notifications_, &DesktopNotifications::actionInvoked, this, [this] {
        if (hooks_.openDashboard) hooks_.openDashboard();
    });
}

std::optional<StreamEndNotice::Words> StreamEndNotice::wordsFor(const BridgeStatus& status, const QString& room) {
    using Phase = BridgeStatus::Phase;
    const QString ended = "Stream beendet";
    const QString notStarted = "Start fehlgeschlagen";
    switch (status.phase) {
        case Phase::endedByWatchdog:
            return Words{ended, QString("Der Stream zu %1 wurde beendet, weil 30 Sekunden lang nichts übertragen "
                                        "wurde.")
                                    .arg(room)};
        case Phase::otherSource:
            return Words{ended,
                         QString("%1 spielt jetzt eine andere Quelle, darum wurde der Stream beendet.").arg(room)};
        case Phase::encoderFailed:
            if (isCaptureFailure(status.failure))
                return Words{ended, QString("Der Stream zu %1 wurde beendet, weil die Systemaudio-Aufnahme ausgefallen "
                                            "ist.")
                                        .arg(room)};
            return Words{ended, QString("Der Stream zu %1 wurde beendet, weil der Encoder ausgefallen ist.").arg(room)};
        case Phase::startFailed:
            return Words{notStarted, QString("Der Stream zu %1 konnte nicht gestartet werden.").arg(room)};
        case Phase::portInUse:
            if (!status.failure || status.failure->code.empty())
                return Words{notStarted,
                             QString("Der Stream zu %1 konnte nicht gestartet werden, weil sein TCP-Port belegt ist.")
                                 .arg(room)};
            return Words{notStarted, QString("Der Stream zu %1 konnte nicht gestartet werden, weil der TCP-Port %2 "
                                             "belegt ist.")
                                         .arg(room, QString::fromStdString(status.failure->code))};
        default:
            return std::nullopt;
    }
}

// A stream ends once; a new start begins the next one.
void StreamEndNotice::statusChanged(const BridgeStatus& status) {
    if (status.phase == BridgeStatus::Phase::starting) {
        ended_ = false;
        return;
    }
    if (ended_) return;
    const auto words = wordsFor(status, room());
    if (!words) return;
    ended_ = true;
    if (!watched()) notifications_.show(words->summary, words->body);
}

bool StreamEndNotice::watched() const {
    if (!hooks_.windows) return false;
    for (const auto* window : hooks_.windows())
        if (window && window->isVisible() && !window->isMinimized()) return true;
    return false;
}

// The room's name where the stored target's is known, else its address.
QString StreamEndNotice::room() const {
    const auto target = settings_.trimmedTarget();
    const auto& rooms = model_.bridge().roomNames();
    const auto name = rooms.find(target);
    return QString::fromStdString(name != rooms.end() && !name->second.empty() ? name->second : target);
}

}  // namespace kelmora
