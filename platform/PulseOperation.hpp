#pragma once

#include <pulse/operation.h>

namespace kelmora {

// One pending request to the sound server. Dropping it before it finished cancels it, so its
// callback never runs against data that went out of scope.
//
// Threads: with the owning mainloop's lock held, or after that loop stopped.
class PulseOperation {
public:
    PulseOperation() noexcept = default;
    explicit PulseOperation(pa_operation* operation) noexcept : operation_(operation) {}
    PulseOperation(const PulseOperation&) = delete;
    PulseOperation& operator=(const PulseOperation&) = delete;
    PulseOperation(PulseOperation&& other) noexcept;
    PulseOperation& operator=(PulseOperation&& other) noexcept;
    ~PulseOperation();

    explicit operator bool() const noexcept { return operation_ != nullptr; }
    pa_operation* get() const noexcept { return operation_; }
    pa_operation_state_t state() const noexcept;
    bool running() const noexcept { return state() == PA_OPERATION_RUNNING; }

private:
    void release() noexcept;

    pa_operation* operation_ = nullptr;
};

}  // namespace kelmora
