// The application as the process tests run it: the same BridgeApp as the program, reporting on
// its standard output what a test waits for ("launched", then "windows: " and the class and
// title of every window shown, "reopened", "streaming"). With KELMORA_CHILD_STREAM=1 it presses
// the panel's stream button once launched.
#include "app/BridgeApp.hpp"
#include "platform/PipeSignal.hpp"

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
    kelmora::BridgeApp::configure(application);
    kelmora::BridgeApp app(kelmora::BridgeApp::launchOf(QCoreApplication::arguments()));
    const bool stream = qgetenv("KELMORA_CHILD_STREAM") == "1";
    bool streaming = false;
    QObject::connect(&app, &kelmora::BridgeApp::launched, &app, [&] {
        say("launched");
        say(qPrintable("windows: " + shownWindows()));
        if (!stream) return;
        auto& model = app.delegate()->model();
        QObject::connect(&model, &kelmora::BridgeModel::changed, &app, [&] {
            const auto& bridge = app.delegate()->model().bridge();
            if (streaming || !bridge.active() || !bridge.status().ends_with("verbunden")) return;
            streaming = true;
            say("streaming");
        });
        app.tray()->panel().view().streamButton().click();
    });
    QObject::connect(&app, &kelmora::BridgeApp::reopened, &app, [] { say("reopened"); });
    app.start();
    const int status = QApplication::exec();
    say("ended");
    return status;
}
