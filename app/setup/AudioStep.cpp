/*
 * Runs the system-audio self-test and keeps the chosen stream format as a copy until the assistant
 * reads it. A test begins in test(), which stores the job in operation_; it ends in tested() with
 * a result or in cancel() without one. That optional is the whole running state: running() reads
 * it, and refresh() derives the button and the checking row from it and from the bridge. changed()
 * is emitted after refresh(), so a listener finds this step up to date.
 */
#include "app/setup/AudioStep.hpp"

#include "app/look/Icons.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"
#include "app/state/EngineText.hpp"
#include "app/state/FormatChoices.hpp"

namespace kelmora {

AudioStep::AudioStep(BridgeModel& model, AudioFormat format)
    : model_(model),
      format_(format),
      introduction_(tr("Allow system audio"),
                    tr("Click Test tone to check the system audio capture. For this test the sound stays on your "
                       "computer.")),
      test_(tr("Start test tone")),
      checking_(tr("Checking the audio …")),
      formatTitle_(tr("Stream format")),
      picker_(tr("Stream format")),
      startAtLogin_(StartAtLoginSwitch::Mode::onApply) {
    test_.setObjectName("testButton");
    checking_.setObjectName("checking");
    result_.setObjectName("result");
    picker_.setObjectName("formatPicker");
    description_.setObjectName("formatDescription");
    startAtLogin_.setObjectName("startAtLogin");
    test_.setIcon(Icons::symbol("play-circle"));
    testRow_.setContentsMargins(0, 0, 0, 0);
    testRow_.setSpacing(12);
    testRow_.addWidget(&test_);
    testRow_.addWidget(&checking_);
    testRow_.addStretch(1);

    divider_.setFrameShape(QFrame::HLine);
    divider_.setFrameShadow(QFrame::Sunken);
    formatTitle_.setFont(Typography::headline());
    picker_.setSegments(FormatChoices::labels());
    loginDivider_.setFrameShape(QFrame::HLine);
    loginDivider_.setFrameShadow(QFrame::Sunken);
    description_.setWordWrap(true);
    setSecondaryText(description_);

    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(16);
    column_.addWidget(&introduction_);
    // testRow_ becomes a child of column_. It is declared after column_ and so destroyed first,
    // which takes it out before column_ deletes the items it still holds.
    column_.addLayout(&testRow_);
    column_.addWidget(&result_);
    column_.addWidget(&divider_);
    column_.addWidget(&formatTitle_);
    column_.addWidget(&picker_);
    column_.addWidget(&description_);
    column_.addWidget(&loginDivider_);
    column_.addWidget(&startAtLogin_);
    setLayout(&column_);

    connect(&test_, &QPushButton::clicked, this, &AudioStep::test);
    connect(&picker_, &SegmentedPicker::activated, this, &AudioStep::choose);
    connect(&model_, &BridgeModel::changed, this, &AudioStep::refresh);
    refresh();
}

AudioStep::~AudioStep() {
    cancel();
}

// Silent when no test runs: no signal is sent. Otherwise operation_ must be empty before
// refresh(), which would still show the test as running.
void AudioStep::cancel() {
    if (!operation_) return;
    operation_->cancel();
    operation_.reset();
    refresh();
    emit changed();
}

void AudioStep::test() {
    const auto& bridge = model_.bridge();
    // The same condition enables the button in refresh(); it is checked again here because the
    // bridge is read at the moment of the click.
    if (running() || bridge.active() || bridge.busy()) return;
    result_.hide();
    operation_ = model_.testSystemAudio(*this, [this](Bridge::SystemAudioResult outcome) { tested(outcome); });
    refresh();
    emit changed();
}

// The callback holds the outcome by value, so the reference stays valid when the reset destroys
// the job.
void AudioStep::tested(const Bridge::SystemAudioResult& outcome) {
    operation_.reset();
    // A sample rate counts as success and is looked at first: 48000 gives "48000 Hz". With neither
    // a rate nor a failure, the capture ran but heard nothing.
    if (outcome.sampleRate) {
        result_.showMessage({tr("System audio received"), tr("%1 Hz").arg(*outcome.sampleRate), true});
    } else if (!outcome.failure) {
        result_.showMessage({tr("No audio signal received"),
                             tr("Play sound on your computer and check that it plays on the default output."), false});
    } else {
        result_.showMessage(
            {tr("The audio capture could not be started"), EngineText::failure(*outcome.failure), false});
    }
    refresh();
    emit changed();
}

void AudioStep::choose(int index) {
    // The index is a segment's position, so FormatChoices::labels() and all() must keep the same
    // order.
    format_ = FormatChoices::all().at(static_cast<std::size_t>(index)).format;
    refresh();
    emit changed();
}

void AudioStep::refresh() {
    const auto& bridge = model_.bridge();
    test_.setEnabled(!running() && !bridge.active() && !bridge.busy());
    checking_.setVisible(running());
    picker_.setCurrentIndex(FormatChoices::indexOf(format_));
    description_.setText(FormatChoices::of(format_).explanation);
}

}  // namespace kelmora
