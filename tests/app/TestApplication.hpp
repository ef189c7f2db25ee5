#pragma once

// The application with its real windows over a settings file of its own, for the suites of the
// dashboard and the assistant. Main (test) thread only.

#include "app/BridgeAppDelegate.hpp"
#include "app/DashboardView.hpp"
#include "app/QtMainExecutor.hpp"
#include "app/SetupView.hpp"
#include "tests/app/WindowTestSupport.hpp"

#include <QtTest>

#include <functional>
#include <optional>

namespace kelmora::testing {

// The application with its real views, over a settings file of its own.
class TestApplication {
public:
    explicit TestApplication(const std::function<void(Settings&)>& prepare = {},
                             Bridge::Environment environment = quietEnvironment()) {
        if (prepare) {
            Settings settings(file_.open());
            prepare(settings);
        }
        delegate_.emplace(executor_, std::move(environment), file_.open());
        delegate_->setDashboardFactory(&DashboardView::create);
        delegate_->setSetupFactory(&SetupView::create);
    }
    // Shuts the controller down first, so no stream outlives the test.
    ~TestApplication() { quit(); }
    TestApplication(const TestApplication&) = delete;
    TestApplication& operator=(const TestApplication&) = delete;

    void launch() { delegate_->applicationDidFinishLaunching(); }
    void quit() {
        if (!delegate_) return;
        bool exited = false;
        delegate_->setExit([&] { exited = true; });
        delegate_->quit();
        QTRY_VERIFY_WITH_TIMEOUT(exited, 20000);
        delegate_.reset();
    }

    BridgeAppDelegate& delegate() { return *delegate_; }
    Settings& settings() { return delegate_->settings(); }
    SpeakerLibrary& library() { return delegate_->library(); }
    BridgeModel& model() { return delegate_->model(); }
    const Bridge& bridge() { return delegate_->model().bridge(); }
    DashboardView* dashboard() {
        auto* window = delegate_->dashboard();
        return window ? static_cast<DashboardView*>(window->content()) : nullptr;
    }
    SetupView* setup() {
        auto* window = delegate_->setupWindow();
        return window ? static_cast<SetupView*>(window->content()) : nullptr;
    }
    // The file the settings live in, for a second run over the same settings.
    const TemporarySettingsFile& file() const { return file_; }

private:
    QtMainExecutor executor_;
    TemporarySettingsFile file_;
    std::optional<BridgeAppDelegate> delegate_;
};

}  // namespace kelmora::testing
