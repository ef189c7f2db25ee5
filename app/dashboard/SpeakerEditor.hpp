#pragma once

#include "app/controls/NetworkSpeakerList.hpp"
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

    // Its parts: "nameField", "addressField", "networkList", "feedback" (the result line, hidden
    // while there is none), "checkButton", "cancelButton" and "saveButton".

protected:
    bool event(QEvent* event) override;

private:
    std::string trimmedAddress() const;
    bool addressValid() const;
    void addressChanged();
    void check();
    void checked(const std::string& address, const BridgeModel::ConnectionCheck& found);
    void checkFailed(const std::string& address, const Failure& failure);
    void save();
    void showFeedback(const QString& text);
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
    QLineEdit address_;
    NetworkSpeakerList network_;
    QLabel feedback_;
    QHBoxLayout buttons_;
    QPushButton check_;
    QPushButton cancel_;
    QPushButton save_;
};

}  // namespace kelmora
