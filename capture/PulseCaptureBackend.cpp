#include "capture/PulseCaptureBackend.hpp"

#include "capture/PipeWireRecorder.hpp"
#include "capture/PulseRecorder.hpp"

#include <pulse/error.h>

#include <chrono>

namespace kelmora {

namespace {

using namespace std::chrono_literals;

constexpr auto connectTimeout = 5s;

}  // namespace

PulseCaptureBackend::~PulseCaptureBackend() {
    destroyCallback();
    destroyDevice();
    destroyTap();
}

int PulseCaptureBackend::repairStaleRedirects() {
    PulseMainloop loop;
    if (!loop.start()) return PA_ERR_INTERNAL;
    int status = 0;
    {
        PulseMainloop::Lock lock(loop);
        PulseContext context(loop, "Kelmora");
        status = context.connect(connectTimeout);
        if (status == 0) {
            PulseRequests requests(loop, context);
            status = requests.subscribe();
            if (status == 0) status = SinkRedirect::repairStale(requests);
        }
    }
    loop.stop();
    return status;
}

int PulseCaptureBackend::createTap(const Tap& tap) {
    tap_ = tap;
    if (!loop_.start()) return PA_ERR_INTERNAL;
    PulseMainloop::Lock lock(loop_);
    context_ = PulseContext(loop_, "Kelmora");
    if (const int status = context_.connect(connectTimeout)) return status;
    requests_.emplace(loop_, context_);
    if (const int status = requests_->subscribe()) return status;
    if (const int status = SinkRedirect::repairStale(*requests_)) return status;
    PulseRequests::Server server;
    if (const int status = requests_->server(server)) return status;
    if (server.name.find("PipeWire") != std::string::npos) pipeWireCookie_ = server.cookie;
    return requests_->defaultSink(realSink_);
}

int PulseCaptureBackend::readFormat(Format& format) {
    PulseMainloop::Lock lock(loop_);
    PulseRequests::Sink sink;
    if (const int status = requests_->findSink(realSink_, sink)) return status;
    target_ = {sink.name, sink.monitor, sink.rate};
    format = Format{};
    format.sampleRate = sink.rate;
    format.formatID = Format::linearPCM;
    format.formatFlags = Format::isFloat;
    format.bytesPerFrame = 2 * sizeof(float);
    format.channelsPerFrame = 2;
    format.bitsPerChannel = 32;
    return 0;
}

int PulseCaptureBackend::createDevice(int sampleRate) {
    if (!tap_.muteLocal) return 0;
    int status = 0;
    {
        PulseMainloop::Lock lock(loop_);
        redirect_.emplace(*requests_, realSink_);
        status = redirect_->apply(sampleRate, tap_.excludeCurrentProcess);
        if (status == 0) target_ = {SinkRedirect::sinkName, redirect_->monitor(), target_.rate};
    }
    if (status) destroyDevice();
    return status;
}

int PulseCaptureBackend::registerCallback(CaptureCallback callback) {
    if (pipeWireCookie_) {
        auto native = std::make_unique<PipeWireRecorder>(beatQueue_);
        if (native->connect(*pipeWireCookie_) == 0) {
            recorder_ = std::move(native);
            nativePipeWire_ = true;
            return recorder_->open(target_, callback);
        }
    }
    recorder_ = std::make_unique<PulseRecorder>(beatQueue_);
    return recorder_->open(target_, callback);
}

int PulseCaptureBackend::startDevice() {
    return recorder_->start();
}

void PulseCaptureBackend::stopDevice() noexcept {
    if (recorder_) recorder_->stop();
}

void PulseCaptureBackend::destroyCallback() noexcept {
    recorder_.reset();
    nativePipeWire_ = false;
}

void PulseCaptureBackend::destroyDevice() noexcept {
    if (!redirect_) return;
    PulseMainloop::Lock lock(loop_);
    if (context_.ready()) redirect_->undo();
    redirect_.reset();
}

void PulseCaptureBackend::destroyTap() noexcept {
    if (!context_) {
        loop_.stop();
        return;
    }
    {
        PulseMainloop::Lock lock(loop_);
        requests_.reset();
        context_ = PulseContext();
    }
    loop_.stop();
}

}  // namespace kelmora
