// The main-loop items that handle the saved speakers, timed one by one on the offscreen platform
// for lists of 10 to SpeakerListFormat::maximumSpeakers speakers (and of speakers with the longest
// names that fill SpeakerListFormat::maximumBytes), and the refusal of a list far beyond that:
//   - Launch: the settings file read cold, the library loaded, the dashboard built and shown
//     (it adds the target to the list), the panel built: the item the application's launch is;
//   - Paint: the dashboard's first paint;
//   - Save / Remove: one speaker saved or removed with the dashboard and the panel open, which
//     follow the list;
//   - Write: QSettings writing the file after a change (it does so on a later turn of the loop);
//   - RefusedLaunch: the launch with 450,000 speakers (about 42 MB) in the file.
// Every speaker lives on a loopback address; run it in a network namespace of its own:
//   unshare --net --map-root-user bash -c 'ip link set lo up && exec build/release/bench/bench_saved_speakers'
#include "app/dashboard/DashboardView.hpp"
#include "app/panel/PanelWindow.hpp"
#include "app/shell/AppLifecycle.hpp"
#include "app/shell/QtMainExecutor.hpp"
#include "app/state/QSettingsStore.hpp"
#include "app/state/SpeakerListFormat.hpp"
#include "tests/app/WindowTestSupport.hpp"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace kelmora;
using namespace kelmora::testing;
using Clock = std::chrono::steady_clock;

namespace {

// `count` speakers on 127.x.y.z, named "Lautsprecher <n>", or with names of `nameLength` letters.
QByteArray speakerList(int count, int nameLength = 0) {
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) json += ',';
        json += "{\"address\":\"127." + QByteArray::number(1 + i / 65536) + '.' + QByteArray::number(i / 256 % 256) +
                '.' + QByteArray::number(i % 256) + "\",\"id\":\"00000000-0000-4000-8000-" +
                QByteArray::number(i).rightJustified(12, '0') + "\",\"name\":\"" +
                (nameLength > 0 ? QByteArray(nameLength, 'n') : "Lautsprecher " + QByteArray::number(i)) + "\"}";
    }
    return json + "]";
}

// A settings file with `count` speakers and a target, the first of them or (when `newTarget`) one
// the dashboard adds when it opens; copied afresh for each use, so that QSettings reads it from
// the file.
class SettingsFiles {
public:
    SettingsFiles(int count, bool newTarget, int nameLength = 0) {
        QSettings settings(directory_.filePath("template.ini"), QSettings::IniFormat);
        settings.setValue("completedSetup", true);
        settings.setValue("target", newTarget ? "127.0.0.2" : "127.1.0.0");
        settings.setValue("savedSpeakers", speakerList(count, nameLength));
    }
    std::unique_ptr<QSettingsStore> fresh() {
        const auto name = directory_.filePath(QString("settings-%1.ini").arg(++copies_));
        QFile::copy(directory_.filePath("template.ini"), name);
        return std::make_unique<QSettingsStore>(name);
    }

private:
    QTemporaryDir directory_;
    int copies_ = 0;
};

// The application over a settings file, with its dashboard and its panel.
class LaunchedApplication {
public:
    explicit LaunchedApplication(std::unique_ptr<QSettingsStore> store) {
        lifecycle_ = std::make_unique<AppLifecycle>(executor_, quietEnvironment(), std::move(store));
        lifecycle_->setDashboardFactory(&DashboardView::create);
        lifecycle_->start();
        panel_ = std::make_unique<PanelWindow>(PanelWindow::Presentation::window, lifecycle_->model(),
                                               lifecycle_->library(), lifecycle_->settings(), PanelView::Actions{});
    }
    ~LaunchedApplication() {
        panel_.reset();
        shutDown(*lifecycle_, context_);
    }
    LaunchedApplication(const LaunchedApplication&) = delete;
    LaunchedApplication& operator=(const LaunchedApplication&) = delete;

    AppLifecycle& lifecycle() { return *lifecycle_; }

private:
    QtMainExecutor executor_;
    QObject context_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<PanelWindow> panel_;
};

template <class F>
double secondsOf(F action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sets the time of the iteration and keeps the longest as the counter "longest_ms".
void record(benchmark::State& state, double seconds) {
    state.SetIterationTime(seconds);
    auto& longest = state.counters["longest_ms"];
    longest = std::max(longest.value, seconds * 1000);
}

// The list has one speaker less than the figure: the dashboard adds the target.
void launch(benchmark::State& state) {
    SettingsFiles files(static_cast<int>(state.range(0)) - 1, true, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto store = files.fresh();
        std::unique_ptr<LaunchedApplication> application;
        record(state, secondsOf([&] { application = std::make_unique<LaunchedApplication>(std::move(store)); }));
        if (application->lifecycle().library().speakers().size() != std::size_t(state.range(0))) {
            state.SkipWithError("the list was not read in full");
        }
        application.reset();
    }
}

void paint(benchmark::State& state) {
    SettingsFiles files(static_cast<int>(state.range(0)), false, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        LaunchedApplication application(files.fresh());
        if (application.lifecycle().library().speakers().size() != std::size_t(state.range(0))) {
            state.SkipWithError("the list was not read in full");
        }
        auto* window = application.lifecycle().dashboard();
        record(state, secondsOf([&] { benchmark::DoNotOptimize(window->grab()); }));
    }
}

void saveAndRemove(benchmark::State& state, bool timeTheSave) {
    SettingsFiles files(static_cast<int>(state.range(0)) - 1, false);
    LaunchedApplication application(files.fresh());
    auto& library = application.lifecycle().library();
    for (auto _ : state) {
        SavedSpeaker saved;
        const double save = secondsOf([&] { saved = library.save("127.0.0.3", "Neu", std::nullopt); });
        const double remove = secondsOf([&] { library.remove(saved); });
        record(state, timeTheSave ? save : remove);
    }
}

void write(benchmark::State& state) {
    SettingsFiles files(static_cast<int>(state.range(0)) - 1, false);
    auto store = files.fresh();
    auto& written = *store;
    Settings settings(std::move(store));
    SpeakerLibrary library(settings);
    for (auto _ : state) {
        library.remove(library.save("127.0.0.3", "Neu", std::nullopt));
        record(state, secondsOf([&] { written.sync(); }));
    }
}

}  // namespace

// Speakers and the length of their names: named "Lautsprecher <n>" (0), or as many with the
// longest names as fit into the bytes that are read.
void listsUpToTheBounds(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({10, 0})->Args({100, 0})->Args({1000, 0})->Args({781, 256});
    benchmark->ArgNames({"speakers", "name"})->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(launch)->Name("Launch")->Apply(listsUpToTheBounds);
BENCHMARK(paint)->Name("Paint")->Apply(listsUpToTheBounds);
BENCHMARK_CAPTURE(saveAndRemove, , true)
    ->Name("Save")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(saveAndRemove, , false)
    ->Name("Remove")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(write)->Name("Write")->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Far beyond the bounds: the list is refused, the launch goes on without it.
void refusedLaunch(benchmark::State& state) {
    SettingsFiles files(450'000, true);
    for (auto _ : state) {
        auto store = files.fresh();
        std::unique_ptr<LaunchedApplication> application;
        record(state, secondsOf([&] { application = std::make_unique<LaunchedApplication>(std::move(store)); }));
        if (application->lifecycle().library().speakers().size() != 1) state.SkipWithError("the list was read");
        application.reset();
    }
}
BENCHMARK(refusedLaunch)->Name("RefusedLaunch")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
