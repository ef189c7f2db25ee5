#pragma once

#include "app/controls/NetworkSpeakerList.hpp"
#include "app/look/CheckingRow.hpp"
#include "app/look/FieldNotice.hpp"
#include "app/look/FlatButton.hpp"
#include "app/look/ResultBox.hpp"
#include "app/setup/StepIntroduction.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"
#include "runtime/Job.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <string>

namespace kelmora {

// The assistant's speaker step: the address of a speaker, typed or taken from the speakers
// found on the network, and a check that it answers and that this computer reaches it. The
// address stays here until the assistant is finished; a change of it drops the check's result.
// Main thread only.
class SpeakerStep final : public QWidget {
    Q_OBJECT

public:
    // Where "Sonos-IP-Adresse finden" leads: the speaker maker's help on finding a speaker's
    // address, opened in the desktop's browser.
    static QUrl addressHelp();

    SpeakerStep(BridgeModel& model, Settings& settings);
    ~SpeakerStep() override;

    QString target() const { return field_.text(); }
    std::string trimmedTarget() const;
    bool targetValid() const;
    // A check is running.
    bool running() const { return operation_.has_value(); }
    // Ends a running check; it leaves no result.
    void cancel();
    // Gives the address field the keyboard focus.
    void focusAddress() { field_.setFocus(); }

    // Its parts: "addressHelp" (the link), "addressField", "addressNotice" (why a typed address
    // cannot be checked), "checkButton", "checking", "result"
    // (shown while there is one) and "networkList".

signals:
    // The address, the running check or its result changed.
    void changed();

private:
    void check();
    void finish(const ResultBox::Message& message);
    void targetEdited();
    void refresh();

    BridgeModel& model_;
    Settings& settings_;
    QVBoxLayout column_;
    StepIntroduction introduction_;
    FlatButton link_;
    QVBoxLayout fieldBlock_;
    QHBoxLayout fieldRow_;
    QLineEdit field_;
    QPushButton check_;
    FieldNotice addressNotice_;
    CheckingRow checking_;
    ResultBox result_;
    NetworkSpeakerList network_;
    std::optional<Job> operation_;
};

}  // namespace kelmora
