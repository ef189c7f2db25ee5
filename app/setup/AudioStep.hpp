#pragma once

#include "app/controls/StartAtLoginSwitch.hpp"
#include "app/look/CheckingRow.hpp"
#include "app/look/ResultBox.hpp"
#include "app/look/SegmentedPicker.hpp"
#include "app/setup/StepIntroduction.hpp"
#include "app/state/BridgeModel.hpp"
#include "protocol/AudioFormat.hpp"
#include "runtime/Job.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace kelmora {

// The assistant's audio step: the self-test of the system-audio capture and the choice of the
// stream format and whether to start at login, which stay here until the assistant is finished. Main thread only.
class AudioStep final : public QWidget {
    Q_OBJECT

public:
    AudioStep(BridgeModel& model, AudioFormat format);
    ~AudioStep() override;

    AudioFormat format() const { return format_; }
    // The test is running.
    bool running() const { return operation_.has_value(); }
    // Ends a running test; it leaves no result.
    void cancel();

    // Gives the test button the keyboard focus.
    void focusTest() { test_.setFocus(); }
    // Writes or removes the autostart entry as chosen here, if a choice was made.
    void storeStartAtLogin() { startAtLogin_.apply(); }

    // Its parts: "testButton", "checking", "result" (shown while there is one), "formatPicker",
    // "formatDescription" and "startAtLogin".

signals:
    // The running test, its result or the format changed.
    void changed();

private:
    void test();
    void tested(const Bridge::SystemAudioResult& outcome);
    void choose(int index);
    void refresh();

    BridgeModel& model_;
    AudioFormat format_;
    QVBoxLayout column_;
    StepIntroduction introduction_;
    QHBoxLayout testRow_;
    QPushButton test_;
    CheckingRow checking_;
    ResultBox result_;
    QFrame divider_;
    QLabel formatTitle_;
    SegmentedPicker picker_;
    QLabel description_;
    QFrame loginDivider_;
    StartAtLoginSwitch startAtLogin_;
    std::optional<Job> operation_;
};

}  // namespace kelmora
