#include "runtime/MainExecutor.hpp"

#include "runtime/Cancelled.hpp"
#include "runtime/JobContext.hpp"

#include <cassert>
#include <utility>

namespace kelmora {

void MainExecutor::adoptJob(const std::shared_ptr<JobContext>& job) {
    assert(isCurrent());
    std::erase_if(jobs_, [](const std::weak_ptr<JobContext>& weak) {
        const auto known = weak.lock();
        return !known || known->done;
    });
    jobs_.push_back(job);
}

void MainExecutor::abandonJobs() {
    // Destroying a frame may end other jobs or start new ones: repeat until none is left.
    while (!jobs_.empty()) {
        for (const auto& weak : std::exchange(jobs_, {})) {
            const auto job = weak.lock();
            if (!job || job->done || !job->root) continue;
            job->cancelled = true;
            job->done = true;
            job->interrupt = nullptr;
            job->failure = std::make_exception_ptr(Cancelled());
            std::exchange(job->root, {}).destroy();
        }
    }
}

}  // namespace kelmora
