/*
 * Puts the greeting above three feature rows that preview what follows. It has no state and no
 * connections: the texts are set once in the constructor.
 */
#include "app/setup/WelcomeStep.hpp"

namespace kelmora {

WelcomeStep::WelcomeStep()
    : introduction_(tr("Welcome to Kelmora"), tr("Send your computer's sound straight to your Sonos speakers.")),
      choose_("speaker-pair", tr("Choose a Sonos output"), tr("Choose your room and check the connection.")),
      test_("waveform-checked", tr("Test the system audio"),
            tr("A test tone checks that the computer delivers audio to the app.")),
      start_("tray-panel", tr("Start in the system tray"),
             tr("From there you control the stream and the Sonos volume.")) {
    features_.setContentsMargins(0, 0, 0, 0);
    features_.setSpacing(16);
    features_.addWidget(&choose_);
    features_.addWidget(&test_);
    features_.addWidget(&start_);
    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(22);
    column_.addWidget(&introduction_);
    // The rows sit in a layout of their own, so they stand closer together, at 16, than the block
    // stands to the introduction, at 22.
    column_.addLayout(&features_);
    setLayout(&column_);
}

}  // namespace kelmora
