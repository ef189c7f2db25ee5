/*
 * Runs the sheet that adds or edits one speaker, with the address field as the centre of its
 * state. Each change of the address, typed or chosen from the network list, hides the old feedback
 * and leads to refresh, which derives the notice and the enabled state of the check and save
 * buttons. A check sets checking_ and hands the model two callbacks, of which checked or
 * checkFailed ends it. Saving goes through the library, then onSave_, then closes the sheet.
 */
#include "app/dashboard/SpeakerEditor.hpp"

#include "app/look/Accent.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"
#include "app/state/EngineText.hpp"
#include "protocol/TextTrim.hpp"

#include <QEvent>
#include <QKeyEvent>

#include <array>
#include <utility>

namespace kelmora {

// The title reads the member speaker_, since the parameter has already been moved from; this
// relies on speaker_ being declared before title_.
SpeakerEditor::SpeakerEditor(BridgeModel& model, SpeakerLibrary& library, std::optional<SavedSpeaker> speaker,
                             OnSave onSave, QWidget& parent)
    : QDialog(&parent),
      model_(model),
      library_(library),
      speaker_(std::move(speaker)),
      onSave_(std::move(onSave)),
      title_(speaker_ ? tr("Edit speaker") : tr("Add speaker")),
      hint_(tr("For a stereo pair, the IP address of either speaker is enough.")),
      network_(model),
      check_(tr("Check connection")),
      cancel_(tr("Cancel")),
      save_(accentColor()) {
    save_.setText(tr("Save"));
    save_.setAccessibleName(save_.text());
    save_.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWindowTitle(title_.text());
    setWindowModality(Qt::WindowModal);
    const std::array<std::pair<QObject*, const char*>, 7> parts{{
        {&name_, "nameField"},
        {&address_, "addressField"},
        {&network_, "networkList"},
        {&feedback_, "feedback"},
        {&check_, "checkButton"},
        {&cancel_, "cancelButton"},
        {&save_, "saveButton"},
    }};
    for (const auto& [part, name] : parts)
        part->setObjectName(name);
    setFixedWidth(Typography::scaled(width));

    title_.setFont(Typography::system(17, QFont::Bold));
    hint_.setWordWrap(true);
    setSecondaryText(hint_);
    name_.setPlaceholderText(tr("Room name (optional)"));
    name_.setAccessibleName(tr("Room name (optional)"));
    address_.setPlaceholderText(tr("e.g. 192.168.1.25"));
    address_.setAccessibleName(tr("Sonos IPv4 address"));
    addressNotice_.setObjectName("addressNotice");
    // Return saves, whichever button has the focus (keyPressEvent).
    check_.setAutoDefault(false);
    cancel_.setAutoDefault(false);

    buttons_.setSpacing(8);
    buttons_.addWidget(&check_);
    buttons_.addStretch(1);
    buttons_.addWidget(&cancel_);
    buttons_.addWidget(&save_);
    layout_.setContentsMargins(24, 24, 24, 24);
    layout_.setSpacing(16);
    layout_.addWidget(&title_);
    layout_.addWidget(&hint_);
    layout_.addWidget(&name_);
    addressBlock_.setContentsMargins(0, 0, 0, 0);
    addressBlock_.setSpacing(Typography::scaled(5));
    addressBlock_.addWidget(&address_);
    addressBlock_.addWidget(&addressNotice_);
    layout_.addLayout(&addressBlock_);
    layout_.addWidget(&network_);
    layout_.addWidget(&feedback_);
    layout_.addLayout(&buttons_);
    setLayout(&layout_);

    // The fields are filled before textChanged is connected, so this does not run addressChanged;
    // the refresh at the end of the constructor covers it.
    if (speaker_) {
        name_.setText(QString::fromStdString(speaker_->name));
        address_.setText(QString::fromStdString(speaker_->address));
    }
    connect(&address_, &QLineEdit::textChanged, this, &SpeakerEditor::addressChanged);
    // Setting the text emits textChanged, so a chosen speaker takes the same path as a typed
    // address.
    connect(&network_, &NetworkSpeakerList::chosen, &address_, &QLineEdit::setText);
    connect(&check_, &QPushButton::clicked, this, &SpeakerEditor::check);
    connect(&cancel_, &QPushButton::clicked, this, &SpeakerEditor::reject);
    connect(&save_, &QAbstractButton::clicked, this, &SpeakerEditor::save);
    connect(&model_, &BridgeModel::changed, this, &SpeakerEditor::refresh);
    refresh();
}

// A check still running goes on without the editor: the model holds the controller for it.
SpeakerEditor::~SpeakerEditor() = default;

// The sheet keeps its width and takes the height its content needs, as rows come and go.
bool SpeakerEditor::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // Runs after the base class has handled the event. The width is fixed, so the adjustment
    // affects the height alone.
    if (event->type() == QEvent::LayoutRequest) adjustSize();
    return handled;
}

std::string SpeakerEditor::trimmedAddress() const {
    // The copy is made within the same expression, while the temporary string that trimmed may
    // point into is still alive.
    return std::string(trimmed(address_.text().toStdString()));
}

bool SpeakerEditor::addressValid() const {
    return BridgeModel::isSpeakerAddress(trimmedAddress());
}

void SpeakerEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return is consumed here and never reaches QDialog, whose own handling would click a
        // default button. As this bypasses the button, save checks for itself whether it is
        // enabled.
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SpeakerEditor::addressChanged() {
    feedback_.hide();
    refresh();
}

void SpeakerEditor::check() {
    if (checking_ || !addressValid()) return;
    // Set before the call, so that a callback arriving at once could clear it without being
    // overwritten afterwards.
    checking_ = true;
    const auto address = trimmedAddress();
    // The address is captured as it was when the check started, so that the callbacks can compare
    // it with what the field holds by then.
    model_.checkConnection(
        *this, address, "", [this, address](BridgeModel::ConnectionCheck found) { checked(address, found); },
        [this, address](const Failure& failure) { checkFailed(address, failure); });
    refresh();
}

void SpeakerEditor::checked(const std::string& address, const BridgeModel::ConnectionCheck& found) {
    if (trimmedAddress() == address) {
        const auto room = QString::fromStdString(found.room.name);
        // A name the user has entered is kept; a field that is empty or holds just blanks takes
        // the room's name.
        if (trimmed(name_.text().toStdString()).empty()) name_.setText(room);
        feedback_.showMessage(
            {tr("%1 reachable · %2").arg(room, QString::fromStdString(found.room.address)), {}, true});
    }
    // Cleared even when the result was dropped, otherwise checking and saving would stay disabled.
    checking_ = false;
    refresh();
}

void SpeakerEditor::checkFailed(const std::string& address, const Failure& failure) {
    if (trimmedAddress() == address) {
        feedback_.showMessage({EngineText::checkFailure(failure, QString::fromStdString(address)),
                               EngineText::checkParticulars(failure), false});
    }
    checking_ = false;
    refresh();
}

void SpeakerEditor::save() {
    if (!save_.isEnabled()) return;
    std::optional<Uuid> editing;
    // Without an id the library is asked to save a new speaker, with one to update the speaker
    // being edited.
    if (speaker_) editing = speaker_->id;
    try {
        const auto saved = library_.save(trimmedAddress(), name_.text().toStdString(), editing);
        if (onSave_) onSave_(saved);
        accept();
    } catch (...) {
        // The sheet stays open with its fields untouched, so the user can correct them and save
        // again. An exception from onSave_ ends up here too.
        feedback_.showMessage({EngineText::failure(Failure::of(std::current_exception())), {}, false});
    }
}

void SpeakerEditor::refresh() {
    const auto& bridge = model_.bridge();
    const bool valid = addressValid();
    // An empty field gets no notice, so a fresh sheet does not open with a complaint.
    addressNotice_.say(trimmedAddress().empty() || valid ? QString() : EngineText::speakerAddressRule());
    check_.setText(checking_ ? tr("Checking …") : tr("Check connection"));
    check_.setEnabled(valid && !checking_);
    // Applies when a saved speaker is edited: its record is held while the bridge is active or
    // busy. The changed signal brings refresh back here when that ends.
    const bool streamHoldsIt = speaker_ && (bridge.active() || bridge.busy());
    save_.setEnabled(valid && !checking_ && !streamHoldsIt);
}

}  // namespace kelmora
