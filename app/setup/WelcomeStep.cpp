#include "app/setup/WelcomeStep.hpp"

namespace kelmora {

WelcomeStep::WelcomeStep()
    : introduction_("Willkommen bei Kelmora", "Übertrage den Ton deines PCs direkt an deine Sonos-Lautsprecher."),
      choose_("speaker-pair", "Sonos-Ausgabe auswählen", "Wähle deinen Raum und prüfe die Verbindung."),
      test_("waveform-checked", "Systemaudio testen", "Ein Testton prüft, ob der PC Audio an die App liefert."),
      start_("tray-panel", "Im Systembereich starten", "Dort steuerst du den Stream und die Sonos-Lautstärke.") {
    features_.setContentsMargins(0, 0, 0, 0);
    features_.setSpacing(16);
    features_.addWidget(&choose_);
    features_.addWidget(&test_);
    features_.addWidget(&start_);
    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(22);
    column_.addWidget(&introduction_);
    column_.addLayout(&features_);
    setLayout(&column_);
}

}  // namespace kelmora
