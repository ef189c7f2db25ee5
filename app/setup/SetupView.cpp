/*
 * Leads through the three steps and stores their choices at the end. Buttons and keys lead to
 * advance(), back() or leave(); goTo() changes step_, and refresh() derives from it which step is
 * visible and what the two buttons say and allow. Changes in a step, in the model or in the
 * completed-setup setting run refresh() too, so the main button's enabled state sums up the
 * conditions for going on, and advance() relies on it. finish() writes the values held by the
 * steps to the settings before the close callback runs.
 */
#include "app/setup/SetupView.hpp"

#include "app/look/Accent.hpp"
#include "app/look/Typography.hpp"

namespace kelmora {

std::unique_ptr<QWidget> SetupView::create(AppLifecycle::Views views, bool showOutputFirst,
                                           std::function<void()> close) {
    return std::make_unique<SetupView>(views.model, views.settings, showOutputFirst, std::move(close));
}

// The address and the format are read from the settings once, here; later changes to those
// settings do not overwrite what the user has entered. transition_ needs the viewport of scroll_,
// which must therefore be declared before it.
SetupView::SetupView(BridgeModel& model, Settings& settings, bool showOutputFirst, std::function<void()> close)
    : model_(model),
      settings_(settings),
      close_(std::move(close)),
      step_(showOutputFirst ? SetupStep::speaker : SetupStep::welcome),
      speaker_(model, settings),
      audio_(model, settings.audioFormat()),
      transition_(*scroll_.viewport()),
      primary_(accentColor()),
      returnKey_(QKeySequence(Qt::Key_Return), this),
      enterKey_(QKeySequence(Qt::Key_Enter), this),
      escapeKey_(QKeySequence(Qt::Key_Escape), this) {
    tintWithAccent(*this);
    sidebar_.setObjectName("setupSidebar");
    welcome_.setObjectName("welcomeStep");
    speaker_.setObjectName("speakerStep");
    audio_.setObjectName("audioStep");
    left_.setObjectName("secondaryButton");
    primary_.setObjectName("primaryButton");
    transition_.setObjectName("transition");
    steps_.setContentsMargins(34, 44, 34, 18);
    steps_.setSpacing(0);
    steps_.addWidget(&welcome_);
    steps_.addWidget(&speaker_);
    steps_.addWidget(&audio_);
    steps_.addStretch(1);
    stepArea_.setLayout(&steps_);
    // The scroll area takes ownership of stepArea_, which is a member and must not be deleted by
    // it. Being declared after scroll_, stepArea_ is destroyed first and detaches itself; the
    // order of the two must stay.
    scroll_.setWidget(&stepArea_);
    scroll_.setWidgetResizable(true);
    scroll_.setFrameShape(QFrame::NoFrame);
    scroll_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    divider_.setFrameShape(QFrame::HLine);
    divider_.setFrameShadow(QFrame::Sunken);
    left_.setAutoDefault(false);
    left_.setMinimumHeight(Typography::scaled(32));
    primary_.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    primary_.setFixedHeight(Typography::scaled(32));
    footer_.setContentsMargins(30, 16, 30, 16);
    footer_.setSpacing(12);
    footer_.addWidget(&left_);
    footer_.addStretch(1);
    footer_.addWidget(&primary_);

    right_.setContentsMargins(0, 0, 0, 0);
    right_.setSpacing(0);
    right_.addWidget(&scroll_, 1);
    right_.addWidget(&divider_);
    right_.addLayout(&footer_);
    root_.setContentsMargins(0, 0, 0, 0);
    root_.setSpacing(0);
    root_.addWidget(&sidebar_);
    root_.addLayout(&right_, 1);
    setLayout(&root_);

    connect(&left_, &QPushButton::clicked, this, [this] { step_ == SetupStep::welcome ? leave() : back(); });
    connect(&primary_, &QAbstractButton::clicked, this, &SetupView::advance);
    // Qt reports the main Return key and the keypad's Enter as different keys, so each has its own
    // shortcut.
    for (auto* key : {&returnKey_, &enterKey_}) {
        connect(key, &QShortcut::activated, this, [this] {
            if (primary_.isEnabled()) primary_.click();
        });
    }
    connect(&escapeKey_, &QShortcut::activated, this, [this] {
        // On the later steps Escape does nothing, so it cannot discard what was entered there.
        if (step_ == SetupStep::welcome) left_.click();
    });
    connect(&speaker_, &SpeakerStep::changed, this, &SetupView::refresh);
    connect(&audio_, &AudioStep::changed, this, &SetupView::refresh);
    connect(&model_, &BridgeModel::changed, this, &SetupView::refresh);
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        // Of the settings, this one alone affects the view: it decides between "Close" and "Set up
        // later".
        if (key == Settings::completedSetupKey) refresh();
    });
    refresh();
}

// The steps end their check or test themselves.
SetupView::~SetupView() = default;

void SetupView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    speaker_.cancel();
    audio_.cancel();
}

void SetupView::goTo(SetupStep step) {
    // The fade starts while the old step is still on screen; refresh() swaps the steps afterwards.
    // The focus is set last, because a step has to be visible to take it at once.
    transition_.start();
    step_ = step;
    refresh();
    if (step_ == SetupStep::speaker) speaker_.focusAddress();
    if (step_ == SetupStep::audio) audio_.focusTest();
}

void SetupView::back() {
    if (running()) return;
    if (step_ == SetupStep::audio)
        goTo(SetupStep::speaker);
    else if (step_ == SetupStep::speaker)
        goTo(SetupStep::welcome);
}

void SetupView::advance() {
    // The enabled state set by refresh() is the gate, so finish() is reached with a valid address,
    // no running check or test and an idle bridge.
    if (!primary_.isEnabled()) return;
    switch (step_) {
        case SetupStep::welcome:
            goTo(SetupStep::speaker);
            break;
        case SetupStep::speaker:
            goTo(SetupStep::audio);
            break;
        case SetupStep::audio:
            finish();
            break;
    }
}

void SetupView::finish() {
    settings_.setTarget(speaker_.trimmedTarget());
    settings_.setAudioFormat(audio_.format());
    // Set after the address and the format, so whoever reacts to this change finds both already
    // stored.
    settings_.setCompletedSetup(true);
    audio_.storeStartAtLogin();
    // Kept last: nothing touches the view after the close callback has run.
    leave();
}

void SetupView::leave() {
    // An empty callback is allowed; leaving then does nothing.
    if (close_) close_();
}

void SetupView::refresh() {
    sidebar_.showStep(step_);
    welcome_.setVisible(step_ == SetupStep::welcome);
    speaker_.setVisible(step_ == SetupStep::speaker);
    audio_.setVisible(step_ == SetupStep::audio);

    const bool busy = running();
    if (step_ == SetupStep::welcome) {
        left_.setText(settings_.completedSetup() ? tr("Close") : tr("Set up later"));
        left_.setEnabled(true);
    } else {
        left_.setText(tr("Back"));
        left_.setEnabled(!busy);
    }

    const auto& bridge = model_.bridge();
    bool enabled = !busy;
    // Still required on the audio step, because finish() stores this address.
    if (step_ != SetupStep::welcome) enabled = enabled && speaker_.targetValid();
    if (step_ == SetupStep::audio) enabled = enabled && !bridge.active() && !bridge.busy();
    primary_.setText(step_ == SetupStep::welcome   ? tr("Set up")
                     : step_ == SetupStep::speaker ? tr("Next")
                                                   : tr("Done"));
    primary_.setAccessibleName(primary_.text());
    // Follows setText(), as the size hint depends on the text. At scale 1 a hint of 80 gives 96,
    // and a hint of 120 stays 120.
    primary_.setMinimumWidth(qMax(Typography::scaled(96), primary_.sizeHint().width()));
    primary_.setEnabled(enabled);
}

}  // namespace kelmora
