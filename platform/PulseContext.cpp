/*
 * Turns libpulse's asynchronous connecting and requests into blocking calls with a time limit.
 * connect() and await() each wait on the mainloop for a condition on the current state, while
 * small callbacks signal that loop whenever a state changes. Both give 0 or a libpulse error code,
 * and both need loop_, which only the constructor taking a PulseMainloop sets.
 */
#include "platform/PulseContext.hpp"

#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/subscribe.h>

#include <cassert>
#include <utility>

namespace kelmora {

namespace {

void onStateChange(pa_context*, void* loop) {
    PulseMainloop::signal(static_cast<pa_threaded_mainloop*>(loop));
}

void onOperationChange(pa_operation*, void* loop) {
    PulseMainloop::signal(static_cast<pa_threaded_mainloop*>(loop));
}

bool finalState(pa_context_state_t state) {
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

}  // namespace

PulseContext::PulseContext(PulseMainloop& loop, const char* applicationName) noexcept
    : context_(pa_context_new(loop.api(), applicationName)), loop_(loop.get()) {
    // The callback is given the mainloop and not this object, so it stays valid when the
    // PulseContext is moved.
    if (context_) pa_context_set_state_callback(context_, onStateChange, loop_);
}

PulseContext::PulseContext(pa_mainloop_api* loop, const char* applicationName) noexcept
    : context_(pa_context_new(loop, applicationName)) {}

PulseContext::PulseContext(PulseContext&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), loop_(std::exchange(other.loop_, nullptr)) {}

PulseContext& PulseContext::operator=(PulseContext&& other) noexcept {
    if (this != &other) {
        release();
        context_ = std::exchange(other.context_, nullptr);
        loop_ = std::exchange(other.loop_, nullptr);
    }
    return *this;
}

PulseContext::~PulseContext() {
    release();
}

void PulseContext::release() noexcept {
    if (!context_) return;
    // Disconnecting changes the state, so the callbacks are removed first; otherwise they would
    // still be called during the teardown.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(std::exchange(context_, nullptr));
}

int PulseContext::connect(std::chrono::milliseconds timeout) {
    assert(loop_);
    if (!context_) return PA_ERR_INTERNAL;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return error();
    // Failure ends the wait as well as success; without that, a refused connection would use up
    // the whole timeout.
    const bool settled = PulseMainloop::waitUntil(
        loop_, [this] { return ready() || finalState(pa_context_get_state(context_)); }, timeout);
    if (!settled) return PA_ERR_TIMEOUT;
    return ready() ? 0 : error();
}

bool PulseContext::ready() const noexcept {
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

std::string PulseContext::server() const {
    const char* address = ready() ? pa_context_get_server(context_) : nullptr;
    return address ? address : "";
}

int PulseContext::error() const noexcept {
    const int code = context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL;
    // A code of 0 becomes PA_ERR_UNKNOWN, so connect() and await() can return error() on a failure
    // without it reading as success.
    return code != 0 ? code : PA_ERR_UNKNOWN;
}

int PulseContext::await(PulseOperation operation, std::chrono::milliseconds timeout) {
    assert(loop_);
    // A request that could not be made arrives here as an empty operation, and the connection's
    // last error tells why.
    if (!operation) return error();
    pa_operation_set_state_callback(operation.get(), onOperationChange, loop_);
    const bool finished = PulseMainloop::waitUntil(
        loop_, [&] { return !operation.running() || !ready(); }, timeout);
    if (!finished) return PA_ERR_TIMEOUT;
    // The end of the wait is not yet success: a cancelled operation, or one cut short by a lost
    // connection, is not DONE and reports the error.
    if (operation.state() != PA_OPERATION_DONE) return error();
    return 0;
}

}  // namespace kelmora
