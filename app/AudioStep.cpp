/*
 * Lays out a page that tries out the capture of system audio and lets the user pick a stream
 * format. A click on the button starts one test through the model, and its outcome comes back
 * through a callback that fills the result line. The chosen format is held in this object and
 * announced by the changed() signal. User actions and test outcomes first update the fields, then
 * call refresh() and then emit changed(), so listeners find the widgets up to date.
 */
#include "app/AudioStep.hpp"

#include "app/EngineText.hpp"
#include "app/Icons.hpp"
#include "app/TextColour.hpp"
#include "app/Typography.hpp"

#include <array>

namespace kelmora {

namespace {
// The position here is the segment index: choose() turns index 1 into flac, and refresh() turns
// flac back into 1.
constexpr std::array formats{AudioFormat::wav, AudioFormat::flac, AudioFormat::mp3};
}

AudioStep::AudioStep(BridgeModel& model, AudioFormat format)
    : model_(model),
      format_(format),
      introduction_("Systemaudio freigeben",
                    "Klicke auf Testton, um die Systemaudio-Aufnahme zu prüfen. Der Ton bleibt für diesen Test auf "
                    "deinem PC."),
      test_("Testton starten"),
      checking_("Audio wird geprüft …"),
      formatTitle_("Streamformat"),
      picker_("Streamformat") {
    test_.setIcon(Icons::symbol("play.circle"));
    testRow_.setContentsMargins(0, 0, 0, 0);
    testRow_.setSpacing(12);
    testRow_.addWidget(&test_);
    testRow_.addWidget(&checking_);
    testRow_.addStretch(1);

    divider_.setFrameShape(QFrame::HLine);
    divider_.setFrameShadow(QFrame::Sunken);
    formatTitle_.setFont(Typography::headline());
    QStringList labels;
    for (const auto each : formats)
        labels.append(EngineText::formatLabel(each));
    picker_.setSegments(labels);
    description_.setWordWrap(true);
    setSecondaryText(description_);

    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(16);
    column_.addWidget(&introduction_);
    column_.addLayout(&testRow_);
    column_.addWidget(&result_);
    column_.addWidget(&divider_);
    column_.addWidget(&formatTitle_);
    column_.addWidget(&picker_);
    column_.addWidget(&description_);
    setLayout(&column_);

    connect(&test_, &QPushButton::clicked, this, &AudioStep::test);
    connect(&picker_, &SegmentedPicker::activated, this, &AudioStep::choose);
    connect(&model_, &BridgeModel::changed, this, &AudioStep::refresh);
    refresh();
}

AudioStep::~AudioStep() {
    // Members are destroyed after this body, so the widgets that refresh() touches still exist
    // here.
    cancel();
}

QString AudioStep::description(AudioFormat format) {
    switch (format.value()) {
        case AudioFormat::wav:
            return "Unkomprimierter Ton mit geringer Verzögerung.";
        case AudioFormat::flac:
            return "Experimenteller 24-Bit-Modus. Benötigt libFLAC.";
        case AudioFormat::mp3:
            return "Kompatibler Radiomodus. Benötigt FFmpeg.";
    }
    return {};
}

void AudioStep::cancel() {
    // With no operation held this returns without a signal, so repeated calls have no effect.
    if (!operation_) return;
    operation_->cancel();
    operation_.reset();
    refresh();
    emit changed();
}

void AudioStep::test() {
    const auto& bridge = model_.bridge();
    if (running() || bridge.active() || bridge.busy()) return;
    // The result of an earlier test would otherwise stay on show during the new one.
    result_.hide();
    operation_ = model_.testSystemAudio(*this, [this](Bridge::SystemAudioResult outcome) { tested(outcome); });
    refresh();
    emit changed();
}

void AudioStep::tested(const Bridge::SystemAudioResult& outcome) {
    // Dropped first, so a cancel() from a listener of changed() finds nothing left to stop.
    operation_.reset();
    // A sample rate counts as success even if a failure is also set; 48000 is shown as "48000 Hz".
    // Neither rate nor failure means that no signal arrived.
    if (outcome.sampleRate) {
        result_.showMessage({"Systemaudio empfangen", QString::number(*outcome.sampleRate) + " Hz", true});
    } else if (!outcome.failure) {
        result_.showMessage({"Kein Audiosignal empfangen",
                             "Spiele Ton auf deinem PC ab und prüfe, ob er auf der Standardausgabe läuft.", false});
    } else {
        result_.showMessage(
            {"Audioaufnahme konnte nicht gestartet werden", EngineText::failure(*outcome.failure), false});
    }
    refresh();
    emit changed();
}

void AudioStep::choose(int index) {
    format_ = formats.at(static_cast<std::size_t>(index));
    refresh();
    emit changed();
}

void AudioStep::refresh() {
    const auto& bridge = model_.bridge();
    test_.setEnabled(!running() && !bridge.active() && !bridge.busy());
    checking_.setVisible(running());
    // A format that is not in the list leaves the picker's selection as it was.
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (AudioFormat(formats[i]) == format_) picker_.setCurrentIndex(static_cast<int>(i));
    description_.setText(description(format_));
}

}  // namespace kelmora
