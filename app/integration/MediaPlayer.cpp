/*
 * Keeps a map of player properties in step with the bridge model and the settings, and turns media
 * commands into calls on that model. Changes from both sources lead to refresh(), which rebuilds
 * the properties, stores them in shown_ for the bus adaptors to read, and signals the differences
 * once publish() has exported the object. The commands leave shown_ alone: play(), stop() and
 * setVolume() act on the model, and the properties follow when it reports a change.
 */
#include "app/integration/MediaPlayer.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kelmora {

namespace {

const char* const busService = "org.freedesktop.DBus";
const char* const busPath = "/org/freedesktop/DBus";
const char* const busInterface = "org.freedesktop.DBus";

// Also false without an application object, so the asserts catch a use before QCoreApplication
// exists.
bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

MediaPlayer::MediaPlayer(BridgeModel& model, Settings& settings, Actions actions, QDBusConnection bus)
    : model_(model),
      settings_(settings),
      actions_(std::move(actions)),
      bus_(std::move(bus)),
      volumeReading_(model, settings),
      root_(*this),
      controls_(*this) {
    assert(onMainThread());
    connect(&model_, &BridgeModel::changed, this, &MediaPlayer::refresh);
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        if (key == Settings::targetKey) refresh();
    });
    // Fills shown_ while published_ is still false: the adaptors have values to serve from the
    // first read on, and no signal is sent for them.
    refresh();
}

// An object that was never published has neither an export nor a name to give back.
MediaPlayer::~MediaPlayer() {
    if (!published_) return;
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    auto release = QDBusMessage::createMethodCall(busService, busPath, busInterface, "ReleaseName");
    release << QString::fromLatin1(serviceName);
    bus_.send(release);
}

bool MediaPlayer::publish() {
    assert(onMainThread());
    if (published_) return true;
    if (!bus_.isConnected() ||
        !bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors)) {
        // ExportAdaptors exports the adaptors that are children of this object; root_ and
        // controls_ became so when they were constructed with *this.
        qWarning("Kelmora: no media controls: the session bus is not available");
        return false;
    }
    published_ = true;
    requestName();
    // The volume is read only from here on, so an object that could not be exported causes no
    // reading.
    volumeReading_.setShown(true);
    return true;
}

// The bus's answer arrives in the event loop; a name held by another process leaves the
// object reachable only under the connection's own name.
void MediaPlayer::requestName() {
    // Without this flag the bus would queue the request and could hand over the name later, when
    // its present holder lets go.
    constexpr uint doNotQueue = 4;
    auto request = QDBusMessage::createMethodCall(busService, busPath, busInterface, "RequestName");
    request << QString::fromLatin1(serviceName) << doNotQueue;
    bus_.callWithCallback(request, this, SLOT(nameAnswered(uint)), SLOT(nameRefused(QDBusError)));
}

void MediaPlayer::nameAnswered(uint answer) {
    constexpr uint primaryOwner = 1;
    constexpr uint alreadyOwner = 4;
    if (answer != primaryOwner && answer != alreadyOwner)
        qWarning("Kelmora: no media controls: another process holds %s", serviceName);
}

void MediaPlayer::nameRefused(const QDBusError& error) {
    qWarning("Kelmora: no media controls: %s", qPrintable(error.message()));
}

// A call that comes when the model cannot start is dropped without an error to the caller;
// startRequest() is built only after the check.
void MediaPlayer::play() {
    if (!model_.canStart(settings_.trimmedTarget())) return;
    model_.start(settings_.startRequest());
}

// Does nothing without an active stream, or while the bridge is busy.
void MediaPlayer::stop() {
    const auto& bridge = model_.bridge();
    if (!bridge.active() || bridge.busy()) return;
    model_.stop();
}

void MediaPlayer::playPause() {
    if (model_.bridge().active()) {
        stop();
    } else {
        play();
    }
}

// Through the same path as the volume slider: the controller sends the newest value.
void MediaPlayer::setVolume(double volume) {
    // NaN must go before the clamp, which would pass it on to lround, where the result is
    // unspecified. A finite 0.426 becomes 43 and 1.7 is limited to 100.
    if (!std::isfinite(volume)) return;
    const int percent = static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100));
    model_.changeVolume(percent, settings_.trimmedTarget());
}

void MediaPlayer::raise() {
    if (actions_.raise) actions_.raise();
}

void MediaPlayer::quit() {
    if (actions_.quit) actions_.quit();
}

// Depends on the stored address alone, not on the bridge's state, so CanPlay stays true during a
// stream.
bool MediaPlayer::canPlay() const {
    return BridgeModel::isSpeakerAddress(settings_.trimmedTarget());
}

QVariantMap MediaPlayer::metadata() const {
    QVariantMap fields{
        {"mpris:trackid", QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(trackPath)))},
        // In German the title the speaker shows for the stream.
        {"xesam:title", tr("Computer audio")},
    };
    // The artist is left out, not sent empty, while the target has no known room name.
    const auto& rooms = model_.bridge().roomNames();
    if (const auto room = rooms.find(settings_.trimmedTarget()); room != rooms.end() && !room->second.empty())
        fields.insert("xesam:artist", QStringList{QString::fromStdString(room->second)});
    return fields;
}

// Returns the same five keys each time; refresh() relies on this, as it compares only the keys
// found here and would miss one that disappeared.
QVariantMap MediaPlayer::current() const {
    const bool playing = model_.bridge().active();
    return {
        {"PlaybackStatus", QString::fromLatin1(playing ? "Playing" : "Stopped")},
        {"Metadata", metadata()},
        {"Volume", volume_ ? *volume_ / 100.0 : 0.0},
        {"CanPlay", canPlay()},
        {"CanPause", playing},
    };
}

// The volume stays as last read for the target while a new reading runs or has failed.
void MediaPlayer::refresh() {
    assert(onMainThread());
    const auto& bridge = model_.bridge();
    const auto target = settings_.trimmedTarget();
    // A volume read for the former target must not be shown for the new one, so it is dropped and
    // Volume falls to 0.0 until a reading for the new target arrives.
    if (target != volumeOf_) {
        volumeOf_ = target;
        volume_.reset();
    }
    if (bridge.volumeTarget() == target && bridge.volume()) volume_ = bridge.volume();

    const auto now = current();
    QVariantMap changes;
    // A key missing from shown_ yields an invalid QVariant, so on the first run the fields count
    // as changed.
    for (auto field = now.begin(); field != now.end(); ++field)
        if (shown_.value(field.key()) != field.value()) changes.insert(field.key(), field.value());
    if (changes.isEmpty()) return;
    shown_ = now;
    if (!published_) return;
    auto signal = QDBusMessage::createSignal(objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The last argument lists properties invalidated without a value; it is empty because the new
    // values are sent along.
    signal << QString::fromLatin1(MediaPlayerControls::interfaceName) << changes << QStringList();
    bus_.send(signal);
}

}  // namespace kelmora
