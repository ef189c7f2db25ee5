/*
 * Owns one pw_context through a pointer that is null after a failed creation or a move; the
 * data-loop calls and the release test it first. A move hands the pointer over, so one object at a
 * time has the duty to destroy the context.
 */
#include "platform/PipeWireContext.hpp"

#include "platform/PipeWireLibrary.hpp"

#include <pipewire/data-loop.h>

#include <utility>

namespace kelmora {

PipeWireContext::PipeWireContext(pw_loop* mainLoop, pw_properties* properties) noexcept {
    initializePipeWire();
    context_ = pw_context_new(mainLoop, properties, 0);
}

PipeWireContext::PipeWireContext(PipeWireContext&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

PipeWireContext& PipeWireContext::operator=(PipeWireContext&& other) noexcept {
    if (this != &other) {
        // The context held so far has to go before its pointer is overwritten, or nothing would
        // destroy it.
        release();
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

PipeWireContext::~PipeWireContext() {
    release();
}

void PipeWireContext::release() noexcept {
    if (context_) pw_context_destroy(std::exchange(context_, nullptr));
}

pw_loop* PipeWireContext::dataLoop() const noexcept {
    return context_ ? pw_data_loop_get_loop(pw_context_get_data_loop(context_)) : nullptr;
}

void PipeWireContext::stopDataThread() noexcept {
    if (context_) pw_data_loop_stop(pw_context_get_data_loop(context_));
}

}  // namespace kelmora
