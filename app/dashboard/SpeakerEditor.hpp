#pragma once

#include "app/controls/NetworkSpeakerList.hpp"
#include "app/look/FieldNotice.hpp"
#include "app/look/ProminentButton.hpp"
#include "app/look/ResultBox.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/SpeakerLibrary.hpp"
#include "protocol/SavedSpeaker.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <string>

namespace kelmora {

// The sheet in which a speaker is added to the saved list or a saved one is edited, window
// modal over its parent: a room name, the address (typed, or taken from the speakers found on
// the network), a connection check and saving through the library. Escape cancels, Return
// saves. Every opening builds a fresh editor.
//
// A check runs on after the sheet closed; it still teaches the controller the room name, but
// its outcome is dropped, as it is when the address changed meanwhile.
//
// Main thread only.
class SpeakerEditor final : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 455;
    using OnSave = std::function<void(const SavedSpeaker& saved)>;

    // `speaker` absent: a new speaker is added. `onSave` gets the stored record, before the
    // sheet closes.
    SpeakerEditor(BridgeModel& model, SpeakerLibrary& library, std::optional<SavedSpeaker> speaker, OnSave onSave,
                  QWidget& parent);
    ~SpeakerEditor() override;

    // Its parts: "nameField", "addressField", "addressNotice" (why a typed address cannot be
    // checked), "networkList", "feedback" (the outcome of a check or a save, as success or
    // failure; hidden while there is none), "checkButton", "cancelButton" and "saveButton" (the
    // prominent one).

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string trimmedAddress() const;
    bool addressValid() const;
    void addressChanged();
    void check();
    void checked(const std::string& address, const BridgeModel::ConnectionCheck& found);
    void checkFailed(const std::string& address, const Failure& failure);
    void save();
    void refresh();

    BridgeModel& model_;
    SpeakerLibrary& library_;
    const std::optional<SavedSpeaker> speaker_;
    OnSave onSave_;
    bool checking_ = false;

    QVBoxLayout layout_;
    QLabel title_;
    QLabel hint_;
    QLineEdit name_;
    QVBoxLayout addressBlock_;
    QLineEdit address_;
    FieldNotice addressNotice_;
    NetworkSpeakerList network_;
    ResultBox feedback_;
    QHBoxLayout buttons_;
    QPushButton check_;
    QPushButton cancel_;
    ProminentButton save_;
};

}  // namespace kelmora
