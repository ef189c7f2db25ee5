#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kelmora {

struct JobContext;

// The main thread's event loop as the engine sees it. The application implements it on the
// Qt event loop; tests implement it with a loop they drive (TestLoop).
//
// post() and isCurrent() may be called from any thread; everything else only from the main
// thread, the thread that created the executor.
class MainExecutor {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;

    MainExecutor() = default;
    MainExecutor(const MainExecutor&) = delete;
    MainExecutor& operator=(const MainExecutor&) = delete;
    virtual ~MainExecutor() = default;

    virtual void post(std::function<void()> work) = 0;
    virtual void postAfter(Duration delay, std::function<void()> work) = 0;
    // Monotonic time; sleeps and every timing rule of the engine are measured on it.
    virtual TimePoint now() const = 0;

    // A completion from another thread is outstanding / has been posted. A loop with a virtual
    // clock must not jump its clock while one is outstanding; other loops ignore these.
    virtual void operationStarted() {}
    virtual void operationFinished() {}

    // True on the executor's own thread. Main-thread-only code asserts it.
    bool isCurrent() const noexcept { return std::this_thread::get_id() == thread_; }

    // Called by spawn() for every job started on this executor.
    void adoptJob(const std::shared_ptr<JobContext>& job);

protected:
    // Destroys the coroutine frames of jobs that never finished, so that a loop closing with
    // suspended work leaks nothing. A loop calls it first in its destructor, while post() still
    // works: the destructors of the abandoned coroutines' locals may post.
    void abandonJobs();

private:
    const std::thread::id thread_ = std::this_thread::get_id();
    std::vector<std::weak_ptr<JobContext>> jobs_;
};

}  // namespace kelmora
