#pragma once

#include "runtime/MainExecutor.hpp"
#include "runtime/Task.hpp"

namespace kelmora {

// Suspends the calling job for the delay on the executor's monotonic clock. Throws Cancelled at
// once when the job is cancelled before or during the sleep. Main thread, inside a job.
Task<void> sleepFor(MainExecutor::Duration delay);

}  // namespace kelmora
