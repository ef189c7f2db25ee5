#pragma once

#include "runtime/JobContext.hpp"
#include "runtime/Task.hpp"

#include <exception>

namespace kelmora {

// Handle of a spawned root task. Copies refer to the same job. Main thread only.
class Job {
public:
    Job() = default;
    explicit Job(JobContextPtr context) : context_(std::move(context)) {}

    // Cooperative: the pending wait (sleep, network, queue hop) ends at once with Cancelled,
    // and every later wait of the job does too.
    void cancel();
    bool isCancelled() const { return context_ && context_->cancelled; }
    bool isDone() const { return !context_ || context_->done; }
    // The exception that ended the task, if it did not end normally.
    std::exception_ptr failure() const { return context_ ? context_->failure : nullptr; }

private:
    JobContextPtr context_;
};

// Starts the task at once on the calling (main) thread; it runs until its first wait.
Job spawn(MainExecutor& executor, Task<void> task);

}  // namespace kelmora
