/*
 * Passes the bus's requests to raise or quit on to MediaPlayer, which runs the matching hook.
 */
#include "app/integration/MediaPlayerRoot.hpp"

#include "app/integration/MediaPlayer.hpp"

namespace kelmora {

MediaPlayerRoot::MediaPlayerRoot(MediaPlayer& player) : QDBusAbstractAdaptor(&player), player_(player) {}

void MediaPlayerRoot::Raise() {
    player_.raise();
}

void MediaPlayerRoot::Quit() {
    player_.quit();
}

}  // namespace kelmora
