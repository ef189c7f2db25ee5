// The application as the process tests run it: the same Application as the program, reporting on
// its standard output what a test waits for ("launched", then "windows: " and the class and
// title of every window shown, "reopened", "streaming"). With KELMORA_CHILD_STREAM=1 it presses
// the panel's stream button once launched.
#include "app/launch/Application.hpp"
#include "platform/PipeSignal.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

QString shownWindows() {
    QStringList shown;
    for (const auto* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown.append(QString::fromLatin1(window->metaObject()->className()) + " " + window->windowTitle());
    shown.sort();
    return shown.join(", ");
}

}  // namespace

int main(int argc, char* argv[]) {
    kelmora::ignoreBrokenPipeSignal();
    QApplication application(argc, argv);
    kelmora::Application::configure(application);
    kelmora::Application app(kelmora::Application::launchOf(QCoreApplication::arguments()));
    const bool stream = qgetenv("KELMORA_CHILD_STREAM") == "1";
    bool streaming = false;
    QObject::connect(&app, &kelmora::Application::launched, &app, [&] {
        say("launched");
        say(qPrintable("windows: " + shownWindows()));
        if (!stream) return;
        auto& model = app.lifecycle()->model();
        QObject::connect(&model, &kelmora::BridgeModel::changed, &app, [&] {
            const auto& bridge = app.lifecycle()->model().bridge();
            if (streaming || !bridge.active() || bridge.status().phase != kelmora::BridgeStatus::Phase::connected)
                return;
            streaming = true;
            say("streaming");
        });
        app.tray()->panel().findChild<QAbstractButton*>("stream")->click();
    });
    QObject::connect(&app, &kelmora::Application::reopened, &app, [] { say("reopened"); });
    app.start();
    const int status = QApplication::exec();
    say("ended");
    return status;
}
