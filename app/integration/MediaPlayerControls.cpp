/*
 * Translates the bus's player interface into calls on MediaPlayer. Commands are forwarded, while
 * the changing properties are read from the map that refresh() last stored, so a read agrees with
 * the last change signalled.
 */
#include "app/integration/MediaPlayerControls.hpp"

#include "app/integration/MediaPlayer.hpp"

namespace kelmora {

MediaPlayerControls::MediaPlayerControls(MediaPlayer& player) : QDBusAbstractAdaptor(&player), player_(player) {}

// An unknown name gives an invalid QVariant, which the getters convert to an empty string or map,
// 0.0 or false.
QVariant MediaPlayerControls::shown(const char* name) const {
    return player_.shown().value(QString::fromLatin1(name));
}

QString MediaPlayerControls::playbackStatus() const {
    return shown("PlaybackStatus").toString();
}

QVariantMap MediaPlayerControls::metadata() const {
    return shown("Metadata").toMap();
}

double MediaPlayerControls::volume() const {
    return shown("Volume").toDouble();
}

void MediaPlayerControls::setVolume(double volume) {
    player_.setVolume(volume);
}

bool MediaPlayerControls::canPlay() const {
    return shown("CanPlay").toBool();
}

bool MediaPlayerControls::canPause() const {
    return shown("CanPause").toBool();
}

void MediaPlayerControls::Play() {
    player_.play();
}

// A live stream cannot wait: pausing ends it.
void MediaPlayerControls::Pause() {
    player_.stop();
}

void MediaPlayerControls::PlayPause() {
    player_.playPause();
}

void MediaPlayerControls::Stop() {
    player_.stop();
}

}  // namespace kelmora
