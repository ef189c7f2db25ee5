#pragma once

#include "runtime/JobContext.hpp"

#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace kelmora {

template <class T>
class Task;

namespace detail {

class PromiseBase {
public:
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto next = h.promise().continuation_;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure_ = std::current_exception(); }

    const JobContextPtr& context() const { return context_; }
    void setContext(JobContextPtr context) { context_ = std::move(context); }
    void setContinuation(std::coroutine_handle<> next) { continuation_ = next; }

protected:
    void rethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::coroutine_handle<> continuation_;
    std::exception_ptr failure_;
    JobContextPtr context_;
};

template <class T>
class Promise : public PromiseBase {
public:
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    T take() {
        rethrowFailure();
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class Promise<void> : public PromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() const { rethrowFailure(); }
};

}  // namespace detail

// A lazy coroutine carrying a value or an exception. It starts when awaited and resumes its
// awaiter when it finishes; the awaiter's job context (executor, cancellation) is handed down.
// Owns its frame: destroying a Task destroys the coroutine. Runs on the thread that resumes it,
// which for a spawned job is always the main thread. A task is awaited once, as an rvalue
// (`co_await task()` or `co_await std::move(task)`); awaiting an lvalue does not compile, and
// awaiting an empty (moved-from) task is a programming error, asserted.
template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Task(Handle handle) noexcept : handle_(handle) {}
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    class Awaiter {
    public:
        explicit Awaiter(Handle handle) noexcept : handle_(handle) {}
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiter) noexcept {
            handle_.promise().setContext(awaiter.promise().context());
            handle_.promise().setContinuation(awaiter);
            return handle_;
        }
        T await_resume() { return handle_.promise().take(); }

    private:
        Handle handle_;
    };

    Awaiter operator co_await() && noexcept {
        assert(handle_ && !handle_.done());
        return Awaiter(handle_);
    }
    void operator co_await() & = delete;

    // For the job driver only: start as a root with the given context.
    Handle release() noexcept { return std::exchange(handle_, {}); }

private:
    void reset() noexcept {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Awaitable inside any Task: the job context of the awaiting coroutine, without suspending.
struct CurrentJob {
    JobContextPtr context;
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        context = h.promise().context();
        return false;
    }
    JobContextPtr await_resume() noexcept { return std::move(context); }
};
inline CurrentJob currentJob() {
    return {};
}

}  // namespace kelmora
