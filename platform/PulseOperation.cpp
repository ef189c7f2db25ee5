/*
 * Holds one reference to a libpulse operation, passes it on by move and gives it up in release().
 */
#include "platform/PulseOperation.hpp"

#include <utility>

namespace kelmora {

PulseOperation::PulseOperation(PulseOperation&& other) noexcept
    : operation_(std::exchange(other.operation_, nullptr)) {}

PulseOperation& PulseOperation::operator=(PulseOperation&& other) noexcept {
    if (this != &other) {
        release();
        operation_ = std::exchange(other.operation_, nullptr);
    }
    return *this;
}

PulseOperation::~PulseOperation() {
    release();
}

pa_operation_state_t PulseOperation::state() const noexcept {
    // An empty object counts as cancelled, so running() is false and a wait on it would end at
    // once.
    return operation_ ? pa_operation_get_state(operation_) : PA_OPERATION_CANCELLED;
}

void PulseOperation::release() noexcept {
    if (!operation_) return;
    // Dropping the reference alone would leave the request pending with its callback still armed.
    if (running()) pa_operation_cancel(operation_);
    pa_operation_unref(std::exchange(operation_, nullptr));
}

}  // namespace kelmora
