#pragma once

#include "app/look/CrossFade.hpp"
#include "app/look/ProminentButton.hpp"
#include "app/setup/AudioStep.hpp"
#include "app/setup/SetupSidebar.hpp"
#include "app/setup/SetupStep.hpp"
#include "app/setup/SpeakerStep.hpp"
#include "app/setup/WelcomeStep.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/state/BridgeModel.hpp"
#include "app/state/Settings.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace kelmora {

// The setup assistant, the content of the setup window: a greeting, the speaker's address with
// a check, the self-test of the system audio, the stream format and the start at login. It works
// on copies: only "Fertig" stores the trimmed address, the format, the start at login and that
// setup was completed, and then closes; every other way out stores nothing. Closing the window
// ends a running check or test without a result. Return triggers the main button; Escape, on the
// first step, the way out.
//
// Main thread only.
class SetupView final : public QWidget {
    Q_OBJECT

public:
    // The window content for the application lifecycle.
    static std::unique_ptr<QWidget> create(AppLifecycle::Views views, bool showOutputFirst,
                                           std::function<void()> close);

    SetupView(BridgeModel& model, Settings& settings, bool showOutputFirst, std::function<void()> close);
    ~SetupView() override;

    SetupStep step() const { return step_; }
    // A check or test is running.
    bool running() const { return speaker_.running() || audio_.running(); }

    // The parts are found by their object names: "setupSidebar", "welcomeStep", "speakerStep",
    // "audioStep", "secondaryButton" ("Später einrichten" / "Schließen" on the first step,
    // "Zurück" after it), "primaryButton" ("Einrichten", "Weiter", "Fertig") and "transition".

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void goTo(SetupStep step);
    void back();
    void advance();
    void finish();
    void leave();
    void refresh();

    BridgeModel& model_;
    Settings& settings_;
    std::function<void()> close_;
    SetupStep step_ = SetupStep::welcome;

    QHBoxLayout root_;
    SetupSidebar sidebar_;
    QVBoxLayout right_;
    QScrollArea scroll_;
    QWidget stepArea_;
    QVBoxLayout steps_;
    WelcomeStep welcome_;
    SpeakerStep speaker_;
    AudioStep audio_;
    CrossFade transition_;
    QFrame divider_;
    QHBoxLayout footer_;
    QPushButton left_;
    ProminentButton primary_;
    QShortcut returnKey_;
    QShortcut enterKey_;
    QShortcut escapeKey_;
};

}  // namespace kelmora
