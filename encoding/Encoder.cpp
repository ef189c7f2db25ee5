#include "encoding/Encoder.hpp"

#include "capture/audio_ring.h"
#include "encoding/FFmpegCommand.hpp"
#include "platform/ErrorText.hpp"
#include "platform/Pipe.hpp"
#include "platform/PipeSignal.hpp"
#include "protocol/SonosError.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <span>
#include <system_error>
#include <vector>

namespace kelmora {

// The child reads the ring's floats and the listeners get PCM exactly as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::chrono::milliseconds pumpPeriod{5};

std::size_t backlogLimit(std::int32_t sampleRate, std::int32_t bufferMS) {
    const std::int64_t frames = std::int64_t{sampleRate} * bufferMS / 1000;
    return static_cast<std::size_t>(std::max<std::int64_t>(frames, 0));
}

}  // namespace

std::string Encoder::locate() {
    return FFmpegCommand::locate(FFmpegCommand::candidates());
}

std::shared_ptr<Encoder> Encoder::create(SerialQueue& queue, std::shared_ptr<StreamSink> server,
                                         std::optional<std::string> executable, audio_ring* ring,
                                         std::int32_t sampleRate, std::int32_t bufferMS, AudioFormat format) {
    auto encoder = std::make_shared<Encoder>(Passkey{}, queue, std::move(server), ring, sampleRate, bufferMS, format);
    if (format == AudioFormat::mp3) {
        if (!executable) throw SonosError("FFmpeg fehlt für den MP3-Modus.");
        encoder->startFFmpeg(*executable, sampleRate);
    }
    queue.sync([&] { encoder->pump_.emplace(queue, pumpPeriod, encoder->onQueue(&Encoder::feed)); });
    return encoder;
}

Encoder::Encoder(Passkey, SerialQueue& queue, std::shared_ptr<StreamSink> server, audio_ring* ring,
                 std::int32_t sampleRate, std::int32_t bufferMS, AudioFormat format)
    : queue_(&queue),
      server_(std::move(server)),
      ring_(ring),
      limit_(backlogLimit(sampleRate, bufferMS)),
      format_(format) {}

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
        throw SonosError(errnoDescription(error.code().value()));
    }
    if (!input.writeEnd.makeNonBlocking() || !output.readEnd.makeNonBlocking() || !errors.readEnd.makeNonBlocking()) {
        throw SonosError("FFmpeg-Pipe konnte nicht auf nichtblockierenden Betrieb gestellt werden.");
    }
    if (!brokenPipeSignalIgnored() && !ignoreBrokenPipeSignal()) {
        throw SonosError("FFmpeg-Pipe konnte nicht für sicheren Schreibzugriff konfiguriert werden.");
    }
    try {
        process_ = ChildProcess::spawn(executable, FFmpegCommand::arguments(sampleRate),
                                       {input.readEnd.get(), output.writeEnd.get(), errors.writeEnd.get()});
    } catch (const std::system_error& error) {
        throw SonosError(errnoDescription(error.code().value()));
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

void Encoder::feed() {
    if (stopping_ || stats_.issue) return;
    for (int round = 0; round < roundsPerTick; ++round) {
        if (format_ == AudioFormat::mp3 && cursor_ != end_) {
            if (!writeStep()) return;
            continue;
        }
        const std::size_t frames = audio_ring_read(ring_, samples_.data(), framesPerRead, limit_);
        if (frames == 0) return;
        const std::size_t count = 2 * frames;
        switch (format_.value()) {
            case AudioFormat::wav: {
                std::transform(samples_.begin(), samples_.begin() + count, pcm_.begin(), AudioFormat::pcm16);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm_.data());
                const std::size_t size = count * sizeof(std::int16_t);
                stats_.encoded += size;
                server_->broadcast(std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size));
                break;
            }
            case AudioFormat::flac:
                std::transform(samples_.begin(), samples_.begin() + count, pcm24_.begin(), AudioFormat::pcm24);
                try {
                    stats_.encoded += server_->broadcastFLAC(pcm24_.data(), frames);
                } catch (const SonosError& error) {
                    stats_.issue = error.errorDescription();
                    return;
                }
                break;
            case AudioFormat::mp3:
                cursor_ = 0;
                end_ = count * sizeof(float);
                if (!writeStep()) return;
                break;
        }
    }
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
            stats_.issue = "PCM konnte nicht an FFmpeg übergeben werden.";
            return false;
        default:
            return false;
    }
}

void Encoder::readOutput(bool isError) {
    if (stopping_) return;
    PipeEnd& source = isError ? errors_ : output_;
    const PipeEnd::Transfer result = source.readSome(received_.data(), received_.size());
    if (result.kind == PipeEnd::Transfer::endOfFile) {
        (isError ? errorReader_ : reader_)->cancel();
    } else if (result.kind == PipeEnd::Transfer::moved) {
        const std::span bytes(received_.data(), result.count);
        if (isError) {
            stderr_.append(bytes);
        } else {
            stats_.encoded += bytes.size();
            server_->broadcast(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
        }
    }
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
    if (message.empty()) message = "FFmpeg beendet (Status " + std::to_string(status.value_or(-1)) + ").";
    stats_.issue = std::move(message);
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
    if (pump_) pump_->cancel();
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
