#include "app/launch/Application.hpp"
#include "platform/PipeSignal.hpp"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Before any thread exists; an encoder that needs it reports when it could not be arranged.
    kelmora::ignoreBrokenPipeSignal();

    QApplication application(argc, argv);
    kelmora::Application::configure(application);
    kelmora::Application app(kelmora::Application::launchOf(QCoreApplication::arguments()));
    app.start();
    return QApplication::exec();
}
