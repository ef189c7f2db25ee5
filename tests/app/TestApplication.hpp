#pragma once

// The application with its real windows over a settings file of its own, for the suites of the
// dashboard and the assistant. Main (test) thread only.

#include "app/dashboard/DashboardView.hpp"
#include "app/setup/SetupView.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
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
        lifecycle_.emplace(executor_, std::move(environment), file_.open());
        lifecycle_->setDashboardFactory(&DashboardView::create);
        lifecycle_->setSetupFactory(&SetupView::create);
    }
    // Shuts the controller down first, so no stream outlives the test.
    ~TestApplication() { quit(); }
    TestApplication(const TestApplication&) = delete;
    TestApplication& operator=(const TestApplication&) = delete;

    void launch() { lifecycle_->start(); }
    void quit() {
        if (!lifecycle_) return;
        bool exited = false;
        lifecycle_->setExit([&] { exited = true; });
        lifecycle_->quit();
        QTRY_VERIFY_WITH_TIMEOUT(exited, 20000);
        lifecycle_.reset();
    }

    AppLifecycle& lifecycle() { return *lifecycle_; }
    Settings& settings() { return lifecycle_->settings(); }
    SpeakerLibrary& library() { return lifecycle_->library(); }
    BridgeModel& model() { return lifecycle_->model(); }
    const Bridge& bridge() { return lifecycle_->model().bridge(); }
    DashboardView* dashboard() {
        auto* window = lifecycle_->dashboard();
        return window ? static_cast<DashboardView*>(window->content()) : nullptr;
    }
    SetupView* setup() {
        auto* window = lifecycle_->setupWindow();
        return window ? static_cast<SetupView*>(window->content()) : nullptr;
    }
    // The file the settings live in, for a second run over the same settings.
    const TemporarySettingsFile& file() const { return file_; }

private:
    QtMainExecutor executor_;
    TemporarySettingsFile file_;
    std::optional<AppLifecycle> lifecycle_;
};

}  // namespace kelmora::testing
