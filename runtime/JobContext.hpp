#pragma once

#include "runtime/MainExecutor.hpp"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace kelmora {

// What all coroutines of one spawned job share: the executor they resume on, the cancellation
// flag, and the wake-up of the wait that is pending right now (at most one per job).
// Main thread only.
struct JobContext {
    explicit JobContext(MainExecutor& executor) : executor(executor) {}

    MainExecutor& executor;
    bool cancelled = false;
    bool done = false;
    std::function<void()> interrupt;
    std::exception_ptr failure;
    std::coroutine_handle<> root;  // the job's outermost frame while it has not finished
};

using JobContextPtr = std::shared_ptr<JobContext>;

}  // namespace kelmora
