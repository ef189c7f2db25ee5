#include "platform/PipeWireCore.hpp"

#include <cassert>
#include <cerrno>
#include <utility>

namespace kelmora {

namespace {

// The core's methods, called the way PipeWire's own method macros call them.
const pw_core_methods* methodsOf(pw_core* core, void*& object) {
    auto* interface = reinterpret_cast<spa_interface*>(core);
    object = interface->cb.data;
    return static_cast<const pw_core_methods*>(interface->cb.funcs);
}

}  // namespace

PipeWireCore::PipeWireCore(PipeWireContext& context) noexcept : core_(pw_context_connect(context.get(), nullptr, 0)) {}

PipeWireCore::PipeWireCore(PipeWireCore&& other) noexcept
    : core_(std::exchange(other.core_, nullptr)), listener_(std::move(other.listener_)) {}

PipeWireCore& PipeWireCore::operator=(PipeWireCore&& other) noexcept {
    if (this != &other) {
        release();
        core_ = std::exchange(other.core_, nullptr);
        listener_ = std::move(other.listener_);
    }
    return *this;
}

PipeWireCore::~PipeWireCore() {
    release();
}

// The core's events come only on its main loop, which cannot run meanwhile: the listener can go
// first, before the core takes its list with it.
void PipeWireCore::release() noexcept {
    if (listener_) spa_hook_remove(listener_.get());
    listener_.reset();
    if (core_) pw_core_disconnect(std::exchange(core_, nullptr));
}

void PipeWireCore::listen(const pw_core_events& events, void* data) {
    assert(!listener_);
    listener_ = std::make_unique<spa_hook>();
    void* object = nullptr;
    const pw_core_methods* methods = methodsOf(core_, object);
    if (methods && methods->add_listener) methods->add_listener(object, listener_.get(), &events, data);
}

int PipeWireCore::sync() noexcept {
    void* object = nullptr;
    const pw_core_methods* methods = methodsOf(core_, object);
    if (!methods || !methods->sync) return -ENOTSUP;
    return methods->sync(object, PW_ID_CORE, 0);
}

}  // namespace kelmora
