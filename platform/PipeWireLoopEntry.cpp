/*
 * Enters a PipeWire loop on construction and leaves it on release, so each enter is matched by one
 * leave, even across moves. With a null loop both do nothing, but fd() and iterate() read through
 * the pointer and need a real loop.
 */
#include "platform/PipeWireLoopEntry.hpp"

#include <spa/support/loop.h>

#include <utility>

namespace kelmora {

namespace {

// The loop's control methods, called the way PipeWire's own method macros call them.
const spa_loop_control_methods& controlOf(pw_loop* loop, void*& object) {
    // The function table and the object come from the same record; each method expects that object
    // as its first argument.
    spa_interface& interface = loop->control->iface;
    object = interface.cb.data;
    return *static_cast<const spa_loop_control_methods*>(interface.cb.funcs);
}

}  // namespace

PipeWireLoopEntry::PipeWireLoopEntry(pw_loop* loop) noexcept : loop_(loop) {
    if (!loop_) return;
    void* object = nullptr;
    controlOf(loop_, object).enter(object);
}

PipeWireLoopEntry::PipeWireLoopEntry(PipeWireLoopEntry&& other) noexcept : loop_(std::exchange(other.loop_, nullptr)) {}

PipeWireLoopEntry& PipeWireLoopEntry::operator=(PipeWireLoopEntry&& other) noexcept {
    if (this != &other) {
        release();
        loop_ = std::exchange(other.loop_, nullptr);
    }
    return *this;
}

PipeWireLoopEntry::~PipeWireLoopEntry() {
    release();
}

void PipeWireLoopEntry::release() noexcept {
    if (!loop_) return;
    void* object = nullptr;
    // Clearing loop_ within the call means a second release finds null and does not leave again.
    controlOf(std::exchange(loop_, nullptr), object).leave(object);
}

int PipeWireLoopEntry::fd() const noexcept {
    void* object = nullptr;
    return controlOf(loop_, object).get_fd(object);
}

int PipeWireLoopEntry::iterate() noexcept {
    void* object = nullptr;
    return controlOf(loop_, object).iterate(object, 0);
}

}  // namespace kelmora
