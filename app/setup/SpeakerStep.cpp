/*
 * Takes a speaker's address and checks that it can be reached. Typing and choosing from the
 * network list both change the field, whose textChanged signal leads to targetEdited(), so an old
 * result disappears either way. check() stores its job in operation_, and both of its callbacks
 * end in finish(), while cancel() drops the job without a message. refresh() derives the notice
 * and what is usable from the field and from operation_.
 */
#include "app/setup/SpeakerStep.hpp"

#include "app/look/Accent.hpp"
#include "app/look/TextColour.hpp"
#include "app/look/Typography.hpp"
#include "app/state/EngineText.hpp"
#include "protocol/TextTrim.hpp"

#include <QDesktopServices>

namespace kelmora {

QUrl SpeakerStep::addressHelp() {
    // The link passes through tr(), so a translation can lead to a help page in its own language.
    return QUrl(tr("https://support.sonos.com/en-us/search?query=IP%20address"));
}

SpeakerStep::SpeakerStep(BridgeModel& model, Settings& settings)
    : model_(model),
      settings_(settings),
      introduction_(tr("Where should the sound play?"),
                    tr("Enter the local IPv4 address of a Sonos speaker. For a stereo pair, either of the two "
                       "addresses will do.")),
      link_(tr("Find the Sonos IP address"), FlatButton::Kind::link),
      check_(tr("Check connection")),
      checking_(tr("Asking Sonos …")),
      network_(model) {
    link_.setObjectName("addressHelp");
    field_.setObjectName("addressField");
    check_.setObjectName("checkButton");
    checking_.setObjectName("checking");
    result_.setObjectName("result");
    network_.setObjectName("networkList");
    link_.setToolTip(addressHelp().toString());
    link_.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    field_.setPlaceholderText(tr("e.g. 192.168.1.25"));
    field_.setAccessibleName(tr("Sonos IPv4 address"));
    // Filled before textChanged is connected, so the stored address does not count as an edit; the
    // refresh() at the end sets up the first state.
    field_.setText(QString::fromStdString(settings_.target()));
    fieldRow_.setContentsMargins(0, 0, 0, 0);
    fieldRow_.setSpacing(8);
    fieldRow_.addWidget(&field_, 1);
    fieldRow_.addWidget(&check_);

    column_.setContentsMargins(0, 0, 0, 0);
    column_.setSpacing(16);
    column_.addWidget(&introduction_);
    column_.addWidget(&link_);
    fieldBlock_.setContentsMargins(0, 0, 0, 0);
    fieldBlock_.setSpacing(Typography::scaled(5));
    fieldBlock_.addLayout(&fieldRow_);
    addressNotice_.setObjectName("addressNotice");
    fieldBlock_.addWidget(&addressNotice_);
    column_.addLayout(&fieldBlock_);
    column_.addWidget(&checking_);
    column_.addWidget(&result_);
    column_.addWidget(&network_);
    setLayout(&column_);

    connect(&link_, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(addressHelp()); });
    connect(&field_, &QLineEdit::textChanged, this, &SpeakerStep::targetEdited);
    connect(&check_, &QPushButton::clicked, this, &SpeakerStep::check);
    connect(&network_, &NetworkSpeakerList::chosen, &field_, &QLineEdit::setText);
    refresh();
}

SpeakerStep::~SpeakerStep() {
    cancel();
}

std::string SpeakerStep::trimmedTarget() const {
    // The text from toStdString() lives until the end of this expression, so the trimmed part is
    // copied into a string of its own within it.
    return std::string(trimmed(field_.text().toStdString()));
}

bool SpeakerStep::targetValid() const {
    // Judged on the trimmed text, the same string that check() sends and the assistant stores.
    return BridgeModel::isSpeakerAddress(trimmedTarget());
}

// Leaves no result visible, because refresh() hid the earlier one when the check started.
void SpeakerStep::cancel() {
    if (!operation_) return;
    operation_->cancel();
    operation_.reset();
    refresh();
    emit changed();
}

void SpeakerStep::check() {
    if (running() || !targetValid()) return;
    auto reached = [this](BridgeModel::ConnectionCheck found) {
        const auto room = QString::fromStdString(found.room.name);
        finish({tr("%1 reachable").arg(room),
                tr("Sonos %1 · computer %2")
                    .arg(QString::fromStdString(found.room.address), QString::fromStdString(found.localAddress)),
                true});
    };
    auto failed = [this](const Failure& failure) {
        // The message is built in full before finish() drops the job, so the failure is read
        // first. The field is disabled during a check, so its text is still the address that was
        // asked.
        finish({EngineText::checkFailure(failure, QString::fromStdString(trimmedTarget())),
                EngineText::checkParticulars(failure), false});
    };
    operation_ = model_.checkConnection(*this, trimmedTarget(), settings_.trimmedSource(), reached, failed);
    refresh();
    emit changed();
}

void SpeakerStep::finish(const ResultBox::Message& message) {
    // Must come before refresh(), which hides the result box while a check is running and would
    // remove the message just shown.
    operation_.reset();
    result_.showMessage(message);
    refresh();
    emit changed();
}

void SpeakerStep::targetEdited() {
    result_.hide();
    refresh();
    emit changed();
}

void SpeakerStep::refresh() {
    const bool busy = running();
    // An empty field gets no complaint; the rule appears once there is text that is not a valid
    // address.
    addressNotice_.say(trimmedTarget().empty() || targetValid() ? QString() : EngineText::speakerAddressRule());
    field_.setEnabled(!busy);
    network_.setEnabled(!busy);
    check_.setEnabled(targetValid() && !busy);
    checking_.setVisible(busy);
    if (busy) result_.hide();
}

}  // namespace kelmora
