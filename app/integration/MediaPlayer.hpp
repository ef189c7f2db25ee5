#pragma once

#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"
#include "app/state/VolumeReading.hpp"
#include "app/integration/MediaPlayerControls.hpp"
#include "app/integration/MediaPlayerRoot.hpp"

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

namespace kelmora {

// The application as a media player on the session bus, for the desktop's media controls, lock
// screens and media keys: the stream to the stored target is its only track. Playing starts
// that stream, stopping or pausing ends it, and its volume is the group volume, which it keeps
// reading while it is published. The desktop hears of a changed property once, when its value
// has changed. Nothing here waits for the bus: the name is asked for and given back without
// awaiting the answer.
//
// Main thread only.
class MediaPlayer : public QObject {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.mpris.MediaPlayer2.kelmora";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* trackPath = "/io/github/kelmora/Stream";

    struct Actions {
        // Shows the application's window.
        std::function<void()> raise;
        // Shuts the controller down and ends the application.
        std::function<void()> quit;
    };

    MediaPlayer(BridgeModel& model, Settings& settings, Actions actions,
                QDBusConnection bus = QDBusConnection::sessionBus());
    // Withdraws the object and gives the name back.
    ~MediaPlayer() override;

    // Exports the object at objectPath and asks for serviceName; false when the object could
    // not be exported (no session bus). A name taken by another process is only logged.
    bool publish();

    // The properties of the player interface that change, by their bus names, as last told.
    const QVariantMap& shown() const { return shown_; }

    // What the interfaces do.
    void play();
    void stop();
    void playPause();
    void setVolume(double volume);
    void raise();
    void quit();

private slots:
    void nameAnswered(uint answer);
    void nameRefused(const QDBusError& error);

private:
    QVariantMap current() const;
    QVariantMap metadata() const;
    bool canPlay() const;
    void refresh();
    void requestName();

    BridgeModel& model_;
    Settings& settings_;
    Actions actions_;
    QDBusConnection bus_;
    VolumeReading volumeReading_;
    MediaPlayerRoot root_;
    MediaPlayerControls controls_;
    bool published_ = false;
    // The group volume last read for volumeOf_.
    std::string volumeOf_;
    std::optional<int> volume_;
    QVariantMap shown_;
};

}  // namespace kelmora
