/*
 * Decodes a file completely into memory, connects to the sound server and feeds a playback stream
 * from the server's write callback. The owner's calls and the callback share the scaled samples
 * and the write position under the mainloop's lock. Each play() builds a new stream and resets the
 * position; the callback advances it and starts a drain at the end.
 */
#include "capture/TestSoundPlayer.hpp"

#include "capture/SoundFile.hpp"

#include <pulse/channelmap.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto connectTimeout = 5s;
constexpr pa_usec_t bufferTime = 200 * PA_USEC_PER_MSEC;

}  // namespace

std::unique_ptr<TestSoundPlayer> TestSoundPlayer::open(const std::string& path) {
    SoundFile file(path);
    // The channel limit also makes the later narrowing to 8 bits lossless.
    if (!file || file.channels() > static_cast<int>(PA_CHANNELS_MAX) || file.sampleRate() <= 0) return nullptr;
    std::vector<float> samples = file.readAll();
    if (samples.empty()) return nullptr;
    auto player = std::make_unique<TestSoundPlayer>(Key(), std::move(samples), file.channels(), file.sampleRate());
    if (!player->loop_.start()) return nullptr;
    // Declared after the player, so an early return gives the lock back before the player's
    // destructor takes it again.
    PulseMainloop::Lock lock(player->loop_);
    player->context_ = PulseContext(player->loop_, "Kelmora");
    if (player->context_.connect(connectTimeout) != 0) return nullptr;
    return player;
}

TestSoundPlayer::TestSoundPlayer(Key, std::vector<float> samples, int channels, int sampleRate)
    : spec_{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(sampleRate), static_cast<std::uint8_t>(channels)},
      samples_(std::move(samples)),
      scaled_(samples_) {}

TestSoundPlayer::~TestSoundPlayer() {
    // The PulseAudio objects are released under the lock, dependents first. The scope then ends
    // the lock, because a threaded mainloop must not be stopped while its lock is held.
    if (loop_) {
        PulseMainloop::Lock lock(loop_);
        drain_ = PulseOperation();
        stream_ = PulseStream();
        context_ = PulseContext();
    }
    loop_.stop();
}

void TestSoundPlayer::setVolume(float volume) {
    PulseMainloop::Lock lock(loop_);
    // Scales from the decoded samples and not from the last result, so gains do not multiply: 0.5
    // followed by 1 is full volume again.
    std::transform(samples_.begin(), samples_.end(), scaled_.begin(), [volume](float s) { return s * volume; });
}

void TestSoundPlayer::play() {
    PulseMainloop::Lock lock(loop_);
    drain_ = PulseOperation();
    stream_ = PulseStream(context_, "Kelmora Test", spec_);
    written_ = 0;
    if (!stream_) return;
    // Set before connecting, so that the first request for data already finds the callback.
    pa_stream_set_write_callback(stream_.get(), onWritable, this);
    pa_buffer_attr attributes{};
    // The value -1 leaves a field to the server; only the target length is chosen here. For 48000
    // Hz stereo floats, 200 ms are 76800 bytes.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(bufferTime, &spec_));
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // A failed connection only means no sound; the stream is dropped by the next play() or stop().
    pa_stream_connect_playback(stream_.get(), nullptr, &attributes, PA_STREAM_DONT_MOVE, nullptr, nullptr);
}

void TestSoundPlayer::stop() {
    PulseMainloop::Lock lock(loop_);
    drain_ = PulseOperation();
    stream_ = PulseStream();
}

// Runs on the mainloop thread with the lock already held, so it takes none itself.
void TestSoundPlayer::onWritable(pa_stream* stream, size_t bytes, void* self) {
    auto* player = static_cast<TestSoundPlayer*>(self);
    const std::size_t frameSamples = player->spec_.channels;
    const std::size_t left = player->scaled_.size() - player->written_;
    // Rounds down to whole frames: 20 bytes are 5 floats, of which a stereo stream takes 4.
    const std::size_t samples = std::min(left, bytes / sizeof(float) / frameSamples * frameSamples);
    if (samples == 0) return;
    // Without a free callback the library copies the data, so setVolume() may rewrite the buffer
    // afterwards.
    pa_stream_write(stream, player->scaled_.data() + player->written_, samples * sizeof(float), nullptr, 0,
                    PA_SEEK_RELATIVE);
    player->written_ += samples;
    // Draining plays out what is buffered even when the sound is shorter than the prebuffer.
    if (player->written_ == player->scaled_.size())
        player->drain_ = PulseOperation(pa_stream_drain(stream, nullptr, nullptr));
}

}  // namespace kelmora
