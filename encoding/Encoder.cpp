#include "encoding/Encoder.hpp"

#include "capture/audio_ring.h"
#include "encoding/FFmpegCommand.hpp"
#include "platform/Pipe.hpp"
#include "platform/PipeSignal.hpp"
#include "protocol/SonosError.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <span>
#include <system_error>
#include <vector>

namespace kelmora {

// The child reads the ring's floats and the listeners get PCM exactly as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// The pump's safety net: counters and the monitor keep moving when the capture goes quiet.
constexpr std::chrono::milliseconds quietPump{50};

Failure systemFailure(const std::system_error& error) {
    const SystemError cause = osError(error.code().value());
    return {.kind = ErrorKind::system, .detail = cause.libraryText, .reason = cause.reason};
}

std::size_t backlogLimit(std::int32_t sampleRate, std::int32_t bufferMS) {
    const std::int64_t frames = std::int64_t{sampleRate} * bufferMS / 1000;
    return static_cast<std::size_t>(std::max<std::int64_t>(frames, 0));
}

}  // namespace

std::string Encoder::locate() {
    return FFmpegCommand::locate(FFmpegCommand::candidates());
}

std::shared_ptr<Encoder> Encoder::create(SerialQueue& queue, std::shared_ptr<StreamSink> server,
                                         std::optional<std::string> executable, Source source, std::int32_t sampleRate,
                                         std::int32_t bufferMS, AudioFormat format) {
    auto encoder = std::make_shared<Encoder>(Passkey{}, queue, std::move(server), source, sampleRate, bufferMS, format);
    if (format == AudioFormat::mp3) {
        if (!executable) throw SonosError(ErrorKind::ffmpegMissingForMP3);
        encoder->startFFmpeg(*executable, sampleRate);
    }
    queue.sync([&] { encoder->startPump(); });
    return encoder;
}

Encoder::Encoder(Passkey, SerialQueue& queue, std::shared_ptr<StreamSink> server, Source source,
                 std::int32_t sampleRate, std::int32_t bufferMS, AudioFormat format)
    : queue_(&queue),
      server_(std::move(server)),
      source_(source),
      limit_(backlogLimit(sampleRate, bufferMS)),
      format_(format) {}

// The safety net's first run comes at once, for frames captured before the encoder existed.
void Encoder::startPump() {
    assert(!source_.beat || &source_.beat->queue() == queue_);
    if (source_.beat) source_.beat->setHandler(onQueue(&Encoder::onBeat));
    safetyNet_.emplace(*queue_, quietPump, onQueue(&Encoder::feed));
}

void Encoder::onBeat() {
    safetyNet_->postpone();
    feed();
}

std::function<void()> Encoder::onQueue(void (Encoder::*handler)()) {
    return [weak = weak_from_this(), handler] {
        if (auto self = weak.lock()) ((*self).*handler)();
    };
}

void Encoder::startFFmpeg(const std::string& executable, std::int32_t sampleRate) {
    Pipe input, output, errors;
    try {
        input = Pipe::create();
        output = Pipe::create();
        errors = Pipe::create();
    } catch (const std::system_error& error) {
        throw SonosError(systemFailure(error));
    }
    if (!input.writeEnd.makeNonBlocking() || !output.readEnd.makeNonBlocking() || !errors.readEnd.makeNonBlocking()) {
        throw SonosError(ErrorKind::ffmpegPipeNotNonBlocking);
    }
    if (!brokenPipeSignalIgnored() && !ignoreBrokenPipeSignal()) {
        throw SonosError(ErrorKind::ffmpegPipeSignalNotIgnored);
    }
    try {
        process_ = ChildProcess::spawn(executable, FFmpegCommand::arguments(sampleRate),
                                       {input.readEnd.get(), output.writeEnd.get(), errors.writeEnd.get()});
    } catch (const std::system_error& error) {
        throw SonosError(systemFailure(error));
    }
    // The child's ends stay with the child only, so that its end shows as end of file here and
    // a write to a child that has gone away fails.
    input_ = std::move(input.writeEnd);
    output_ = std::move(output.readEnd);
    errors_ = std::move(errors.readEnd);

    queue_->sync([&] {
        auto self = weak_from_this();
        reader_.emplace(*queue_, output_.get(), [self] {
            if (auto encoder = self.lock()) encoder->readOutput(false);
        });
        errorReader_.emplace(*queue_, errors_.get(), [self] {
            if (auto encoder = self.lock()) encoder->readOutput(true);
        });
        exitWatcher_.emplace(*queue_, process_.endSignal(), onQueue(&Encoder::childEnded));
    });
}

// One run of the pump: at most four reads of the ring, each sent on at once. Whatever fails on
// the way becomes the encoder's issue; nothing escapes into the queue.
void Encoder::feed() {
    if (stopping_ || stats_.issue) return;
    if (format_ != AudioFormat::mp3) server_->deliveryBegins();
    try {
        feedRounds();
    } catch (const SonosError& error) {
        stats_.issue = error.failure();
    } catch (const std::exception&) {
        stats_.issue =
            Failure{.kind = format_ == AudioFormat::flac ? ErrorKind::flacNoAudio : ErrorKind::audioBufferNotCreated};
    }
}

void Encoder::feedRounds() {
    for (int round = 0; round < roundsPerRun; ++round) {
        if (format_ == AudioFormat::mp3 && cursor_ != end_) {
            if (!writeStep()) return;
            continue;
        }
        const std::size_t frames = audio_ring_read(source_.ring, samples_.data(), framesPerRead, limit_);
        if (frames == 0) return;
        switch (format_.value()) {
            case AudioFormat::wav:
                sendPCM(2 * frames);
                break;
            case AudioFormat::flac:
                if (!sendFLAC(frames)) return;
                break;
            case AudioFormat::mp3:
                cursor_ = 0;
                end_ = 2 * frames * sizeof(float);
                if (!writeStep()) return;
                break;
        }
    }
}

// The PCM goes straight into a block that every listener shares.
void Encoder::sendPCM(std::size_t count) {
    BlockPool::Block block = blocks_.take();
    block->resize(count * sizeof(std::int16_t));
    AudioFormat::pcm16(samples_.data(), count, block->data());
    stats_.encoded += block->size();
    server_->broadcast(std::move(block));
}

bool Encoder::sendFLAC(std::size_t frames) {
    AudioFormat::pcm24(samples_.data(), 2 * frames, pcm24_.data());
    try {
        stats_.encoded += server_->broadcastFLAC(pcm24_.data(), frames);
    } catch (const SonosError& error) {
        stats_.issue = error.failure();
        return false;
    }
    return true;
}

// One write of the pending bytes. True when the tick may go on with its next round.
bool Encoder::writeStep() {
    const auto* pending = reinterpret_cast<const std::uint8_t*>(samples_.data()) + cursor_;
    const PipeEnd::Transfer result = input_.writeSome(pending, end_ - cursor_);
    switch (result.kind) {
        case PipeEnd::Transfer::moved:
            cursor_ += result.count;
            return true;
        case PipeEnd::Transfer::failed:
            stats_.issue = Failure{.kind = ErrorKind::pcmNotHandedToFFmpeg};
            return false;
        default:
            return false;
    }
}

void Encoder::readOutput(bool isError) {
    if (stopping_) return;
    if (isError) {
        const PipeEnd::Transfer result = errors_.readSome(received_.data(), received_.size());
        if (result.kind == PipeEnd::Transfer::endOfFile) errorReader_->cancel();
        if (result.kind == PipeEnd::Transfer::moved) stderr_.append(std::span(received_.data(), result.count));
        return;
    }
    // The child's MP3 goes straight into a block that every listener shares.
    BlockPool::Block block = blocks_.take();
    block->resize(received_.size());
    const PipeEnd::Transfer result = output_.readSome(block->data(), block->size());
    if (result.kind == PipeEnd::Transfer::endOfFile) reader_->cancel();
    if (result.kind != PipeEnd::Transfer::moved) return;
    block->resize(result.count);
    stats_.encoded += result.count;
    server_->deliveryBegins();
    server_->broadcast(std::move(block));
}

void Encoder::childEnded() {
    if (stopping_) {
        if (process_.reap()) exitWatcher_->cancel();
        return;
    }
    exitWatcher_->cancel();
    const std::optional<int> status = process_.reap();
    readOutput(true);
    std::string message = stderr_.trimmed();
    if (message.empty()) {
        stats_.issue = Failure{.kind = ErrorKind::ffmpegEnded, .code = std::to_string(status.value_or(-1))};
    } else {
        stats_.issue = Failure{.kind = ErrorKind::ffmpegSaid, .detail = std::move(message)};
    }
}

Encoder::Stats Encoder::snapshot() {
    return queue_->sync([this] { return stats_; });
}

void Encoder::stop() {
    queue_->sync([this] { stopOnQueue(); });
}

// The child is asked to end and not waited for: the exit watcher reaps it, and a queue timer
// kills it should it outlast the grace period. An encoder released before that kills it.
void Encoder::stopOnQueue() {
    if (stopping_) return;
    stopping_ = true;
    if (safetyNet_) safetyNet_->cancel();
    if (source_.beat) source_.beat->setHandler(nullptr);
    for (auto* source : {&reader_, &errorReader_}) {
        if (*source) (*source)->cancel();
    }
    input_.close();
    output_.close();
    errors_.close();
    if (!process_.isRunning()) {
        if (exitWatcher_) exitWatcher_->cancel();
        process_.reap();
        return;
    }
    process_.requestTermination();
    queue_->after(ChildProcess::terminationGrace, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->process_.kill();
    });
}

}  // namespace kelmora
