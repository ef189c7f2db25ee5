#pragma once

// What the application suites build a controller with: a tone capture in place of the sound
// server, the distribution's ffmpeg, and no test sound. Main (test) thread only.

#include "app/shell/AppLifecycle.hpp"
#include "app/state/QSettingsStore.hpp"
#include "capture/SystemCapture.hpp"
#include "session/Bridge.hpp"
#include "tests/session/ToneCaptureBackend.hpp"
#include "tests/support/FakeSpeaker.hpp"

#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kelmora::testing {

inline Bridge::Environment toneEnvironment(ToneCaptureBackend::Settings tone = {}) {
    Bridge::Environment environment;
    environment.makeCapture = [tone](SerialQueue& queue, bool muteLocal, int bufferMS, bool captureCurrentProcess) {
        return std::make_shared<SystemCapture>(std::make_unique<ToneCaptureBackend>(tone, queue), queue, muteLocal,
                                               bufferMS, captureCurrentProcess);
    };
    environment.locateFFmpeg = [] { return std::string("/usr/bin/ffmpeg"); };
    environment.openTestSound = [] { return std::unique_ptr<TestSoundPlayer>(); };
    return environment;
}

// A household in which `speaker` is alone in its group, in the room `room`.
inline std::string soloTopology(const FakeSpeaker& speaker, const std::string& room = "Küche") {
    return "<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_0\" ID=\"RINCON_0:1\">"
           "<ZoneGroupMember UUID=\"RINCON_0\" Location=\"" +
           speaker.location() + "\" ZoneName=\"" + room +
           "\"/></ZoneGroup></ZoneGroups><VanishedDevices/></ZoneGroupState>";
}

// A settings file of its own in a temporary directory, which goes with it.
class TemporarySettingsFile {
public:
    QString fileName() const { return directory_.filePath("Kelmora.ini"); }
    std::unique_ptr<QSettingsStore> open() const { return std::make_unique<QSettingsStore>(fileName()); }

private:
    QTemporaryDir directory_;
};

// Shuts the lifecycle's controller down, so that no stream outlives the test, and waits for it on
// the Qt loop (at most 20 s); false when it did not finish.
inline bool shutDown(AppLifecycle& lifecycle, QObject& context) {
    bool down = false;
    lifecycle.model().shutdown(context, [&] { down = true; });
    return QTest::qWaitFor([&] { return down; }, 20000);
}

}  // namespace kelmora::testing
