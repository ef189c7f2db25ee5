/*
 * Plays the test sound on each private sound server and listens to it with a SystemCapture in the
 * same process, comparing loudness by peak sample. The capture has to be started before the player
 * plays, and the ring emptied between sounds, or the remains of one would be measured as the next.
 */
#include "capture/SoundFile.hpp"
#include "capture/SystemCapture.hpp"
#include "capture/TestSoundPlayer.hpp"
#include "tests/capture/SoundServerTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace kelmora {
namespace {

using namespace std::chrono_literals;

using TestSoundPlayerTest = test::SoundServerTest;

// The file's own loudness at full volume, against which the captured peak is held.
float filePeak() {
    SoundFile file(TestSoundPlayer::defaultPath);
    float peak = 0;
    for (const float s : file.readAll())
        peak = std::max(peak, std::fabs(s));
    return peak;
}

// Keeps reading for the whole span, so it also serves to empty the ring where the result is
// ignored.
float ringPeak(audio_ring* ring, std::chrono::milliseconds span) {
    std::vector<float> chunk(2 * 8192);
    float peak = 0;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        // Counts stereo frames, hence 2 * got samples below.
        const std::size_t got = audio_ring_read(ring, chunk.data(), 8192, SIZE_MAX);
        for (std::size_t i = 0; i < 2 * got; ++i)
            peak = std::max(peak, std::fabs(chunk[i]));
        std::this_thread::sleep_for(10ms);
    }
    return peak;
}

// The whole sound as captured, from its first audible sample.
float capturedPeak(TestSoundPlayer& player, SystemCapture& capture) {
    player.play();
    // 1.2 s counted from the first audible frame: 57600 frames at 48000 Hz.
    const std::vector<float> sound =
        test::collectSound(capture.ring(), static_cast<std::size_t>(capture.sampleRate() * 1.2), 10s);
    EXPECT_FALSE(sound.empty()) << "the test sound never reached the capture";
    ringPeak(capture.ring(), 200ms);  // the sound's tail
    return test::measure(sound, capture.sampleRate()).peak;
}

TEST_P(TestSoundPlayerTest, CaptureHearsTheSoundAtItsVolume) {
    // The last argument includes this process in the capture; the player runs in it and would
    // otherwise go unheard.
    SystemCapture capture(beatQueue, false, 150, true);
    capture.start();
    // A PulseAudio monitor starts delivering a second or two late; both sounds must arrive whole.
    ASSERT_TRUE(test::eventually([&] { return audio_ring_captured(capture.ring()) > 0; }, 10s));
    auto player = TestSoundPlayer::open(TestSoundPlayer::defaultPath);
    ASSERT_NE(player, nullptr);
    const float full = capturedPeak(*player, capture);
    player->setVolume(0.24f);
    const float quiet = capturedPeak(*player, capture);
    // Resampling the file to the sink's rate moves its peak a little, differently per playback.
    EXPECT_NEAR(quiet / full, 0.24, 0.03);
    // Also checks the absolute level, within 25 %: a file peak of 0.5 expects 0.12 ± 0.03. The
    // ratio above would not notice both sounds being too quiet alike.
    EXPECT_NEAR(quiet, 0.24f * filePeak(), 0.25 * 0.24f * filePeak());
}

TEST_P(TestSoundPlayerTest, StopEndsTheSoundAtOnce) {
    SystemCapture capture(beatQueue, false, 150, true);
    capture.start();
    auto player = TestSoundPlayer::open(TestSoundPlayer::defaultPath);
    ASSERT_NE(player, nullptr);
    player->play();
    // Waits until the sound is really heard; stopping earlier would make the silence below prove
    // nothing.
    ASSERT_FALSE(test::collectSound(capture.ring(), 1000, 10s).empty());
    player->stop();
    ringPeak(capture.ring(), 300ms);  // what was on its way when it stopped
    EXPECT_LT(ringPeak(capture.ring(), 500ms), 1e-4f);
}

TEST_P(TestSoundPlayerTest, UnreadableFileGivesNoPlayer) {
    test::TempDir dir;
    // The directory is new and empty, so the file is surely missing. open() reports that with
    // null, which callers must check.
    EXPECT_EQ(TestSoundPlayer::open(dir.path() + "/missing.oga"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, TestSoundPlayerTest, test::allSoundServers(), test::soundServerName);

}  // namespace
}  // namespace kelmora
