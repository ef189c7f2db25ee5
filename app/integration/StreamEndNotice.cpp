/*
 * Watches the bridge's status and shows a desktop notification when a stream ends or fails by
 * itself. statusChanged() asks wordsFor() whether a phase is worth telling, marks the stream as
 * ended, and shows the words unless watched() finds a window on screen. A click on the
 * notification's action comes back through the hook that opens the dashboard.
 */
#include "app/integration/StreamEndNotice.hpp"

#include <QCoreApplication>
#include <QThread>

#include <cassert>

namespace kelmora {

namespace {

bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Tells apart the two causes that share the phase encoderFailed. Without failure details the
// answer is false, and the encoder is named as the cause.
bool isCaptureFailure(const std::optional<Failure>& failure) {
    if (!failure) return false;
    switch (failure->kind) {
        case ErrorKind::captureTapFailed:
        case ErrorKind::captureFormatFailed:
        case ErrorKind::captureDeviceFailed:
        case ErrorKind::captureCallbackFailed:
        case ErrorKind::captureStartFailed:
        case ErrorKind::soundServerUnanswered:
            return true;
        default:
            return false;
    }
}

}  // namespace

StreamEndNotice::StreamEndNotice(BridgeModel& model, Settings& settings, Hooks hooks, QDBusConnection bus)
    : model_(model),
      settings_(settings),
      hooks_(std::move(hooks)),
      notifications_(tr("Open dashboard"), std::move(bus)) {
    assert(onMainThread());
    connect(&model_, &BridgeModel::statusChanged, this, &StreamEndNotice::statusChanged);
    connect(&notifications_, &DesktopNotifications::actionInvoked, this, [this] {
        // Calling an empty std::function would throw, so a hook left unset is passed over.
        if (hooks_.openDashboard) hooks_.openDashboard();
    });
}

std::optional<StreamEndNotice::Words> StreamEndNotice::wordsFor(const BridgeStatus& status, const QString& room) {
    using Phase = BridgeStatus::Phase;
    const QString ended = tr("Stream ended");
    const QString notStarted = tr("Start failed");
    switch (status.phase) {
        case Phase::endedByWatchdog:
            return Words{ended,
                         tr("The stream to %1 was stopped because nothing was transferred for 30 seconds.").arg(room)};
        case Phase::endedAfterPause:
            return Words{
                ended,
                tr("The stream to %1 was stopped because it was paused at the speaker for 30 minutes.").arg(room)};
        case Phase::endedSoundServerGone:
            return Words{ended,
                         tr("The stream to %1 was stopped because the sound server could not be reached.").arg(room)};
        case Phase::otherSource:
            return Words{ended, tr("%1 is now playing another source, so the stream was stopped.").arg(room)};
        case Phase::encoderFailed:
            if (isCaptureFailure(status.failure))
                return Words{ended,
                             tr("The stream to %1 was stopped because the system audio capture failed.").arg(room)};
            return Words{ended, tr("The stream to %1 was stopped because the encoder failed.").arg(room)};
        case Phase::startFailed:
            return Words{notStarted, tr("The stream to %1 could not be started.").arg(room)};
        case Phase::portInUse:
            if (!status.failure || status.failure->code.empty())
                return Words{notStarted,
                             tr("The stream to %1 could not be started because its TCP port is in use.").arg(room)};
            // Both values go into one arg() call: chained calls would also replace a "%2" that
            // happens to stand in the room's name. With room "Kitchen" and code "8080" the text
            // names TCP port 8080.
            return Words{notStarted, tr("The stream to %1 could not be started because TCP port %2 is in use.")
                                         .arg(room, QString::fromStdString(status.failure->code))};
        // The remaining phases give no words, so statusChanged() leaves ended_ as it is and a
        // later failure can still be told.
        default:
            return std::nullopt;
    }
}

// A stream ends once; a new start begins the next one.
void StreamEndNotice::statusChanged(const BridgeStatus& status) {
    // The only place that clears ended_; without it the first stream to end would silence the
    // notices for those after it.
    if (status.phase == BridgeStatus::Phase::starting) {
        ended_ = false;
        return;
    }
    if (ended_) return;
    const auto words = wordsFor(status, room());
    if (!words) return;
    // Set before looking at the windows: an end that was seen on screen counts as told, and a
    // further end status after the window closes stays silent.
    ended_ = true;
    if (!watched()) notifications_.show(words->summary, words->body);
}

// Without the hook nobody counts as watching, so the notification is shown. Null entries stand for
// closed windows and are skipped. A window merely covered by others still counts, as Qt reports it
// visible.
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
