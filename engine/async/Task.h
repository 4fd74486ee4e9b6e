#pragma once
// `Task<T>`: the result of a coroutine that the main thread drives through frame waits.
//
// - Eager: calling a task function runs its body at once, up to its first suspension.
// - Detached lifetime: the coroutine frame frees itself when the body ends. Dropping the Task
//   neither cancels nor destroys a running coroutine; it only gives up the result. Use Forget()
//   for fire-and-forget work so that an escaping exception is logged.
// - One awaiter: `co_await task` (at most once per task) gives the result or rethrows the
//   task's exception. A task completes on the thread its body ends on, which is the main thread
//   unless the body itself runs on a worker.
//
// The handle is move-only; its state is shared with the running coroutine.

#include "engine/async/Cancellation.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace engine {

template <typename T = void>
class Task;

namespace detail {

// Reports a broken contract of the async layer and aborts (kept in release builds: a misuse
// here would otherwise resume a coroutine on the wrong thread or twice).
[[noreturn]] void AsyncContractFailure(const char* message);

// Completion handshake between a task's coroutine and its single awaiter, safe across threads.
class TaskStateBase {
public:
    [[nodiscard]] bool IsCompleted() const {
        return _continuation.load(std::memory_order_acquire) == CompletedMark();
    }
    [[nodiscard]] std::exception_ptr Error() const { return IsCompleted() ? _error : nullptr; }

    void SetError(std::exception_ptr error) { _error = std::move(error); }
    void RethrowIfFaulted() const {
        if (_error) {
            std::rethrow_exception(_error);
        }
    }
    // Marks the task completed; returns the awaiter to resume, or null.
    std::coroutine_handle<> Complete();
    // Registers the awaiter; false when the task completed meanwhile (the awaiter goes on).
    bool SetContinuation(std::coroutine_handle<> awaiter);

private:
    static void* CompletedMark();

    // null: running and not awaited; CompletedMark(): done; otherwise the awaiter's frame.
    std::atomic<void*> _continuation{nullptr};
    std::exception_ptr _error;
};

template <typename T>
class TaskState : public TaskStateBase {
public:
    std::optional<T> value;
};

template <>
class TaskState<void> : public TaskStateBase {};

// Frees the frame, then hands control to the awaiter, if any (symmetric transfer).
struct TaskFinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
        std::shared_ptr<TaskStateBase> state = self.promise().TakeState();
        self.destroy();  // nothing of the frame is touched after this
        std::coroutine_handle<> next = state->Complete();
        return next ? next : std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <typename T>
class TaskPromiseBase {
public:
    std::suspend_never initial_suspend() const noexcept { return {}; }
    TaskFinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { _state->SetError(std::current_exception()); }

    std::shared_ptr<TaskStateBase> TakeState() noexcept { return std::move(_state); }

protected:
    std::shared_ptr<TaskState<T>> _state = std::make_shared<TaskState<T>>();
};

template <typename T>
class TaskPromise : public TaskPromiseBase<T> {
public:
    Task<T> get_return_object();
    void return_value(T value) { this->_state->value.emplace(std::move(value)); }
};

template <>
class TaskPromise<void> : public TaskPromiseBase<void> {
public:
    Task<void> get_return_object();
    void return_void() const noexcept {}
};

template <typename T, bool MoveResult>
struct TaskAwaiter {
    std::shared_ptr<TaskState<T>> state;

    bool await_ready() const noexcept { return state->IsCompleted(); }
    bool await_suspend(std::coroutine_handle<> awaiter) const {
        return state->SetContinuation(awaiter);
    }
    T await_resume() const {
        state->RethrowIfFaulted();
        if constexpr (std::is_void_v<T>) {
            return;
        } else if constexpr (MoveResult) {
            return std::move(*state->value);
        } else {
            return *state->value;
        }
    }
};

[[nodiscard]] bool IsCancellation(const std::exception_ptr& error);

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() = default;
    Task(Task&&) noexcept = default;
    Task& operator=(Task&&) noexcept = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // False for a default-constructed or moved-from handle.
    [[nodiscard]] bool IsValid() const { return _state != nullptr; }
    // True once the body has ended, successfully or with an exception.
    [[nodiscard]] bool IsCompleted() const { return State().IsCompleted(); }
    // True once the body has ended with an exception (cancellation included).
    [[nodiscard]] bool IsFaulted() const { return State().Error() != nullptr; }
    // True once the body has ended with OperationCanceledException.
    [[nodiscard]] bool IsCanceled() const { return detail::IsCancellation(State().Error()); }
    // The exception the body ended with; null while running or after success.
    [[nodiscard]] std::exception_ptr Exception() const { return State().Error(); }

    // The result of a completed task (rethrows its exception). Calling it on a running task is a
    // contract violation.
    decltype(auto) Result() const& {
        CheckCompleted();
        _state->RethrowIfFaulted();
        if constexpr (!std::is_void_v<T>) {
            return static_cast<const T&>(*_state->value);
        }
    }
    decltype(auto) Result() && {
        CheckCompleted();
        _state->RethrowIfFaulted();
        if constexpr (!std::is_void_v<T>) {
            return T(std::move(*_state->value));
        }
    }

    template <typename U = T>
    requires(!std::is_void_v<U>) static Task FromResult(std::type_identity_t<U> value) {
        auto state = std::make_shared<detail::TaskState<T>>();
        state->value.emplace(std::move(value));
        (void)state->Complete();
        return Task(std::move(state));
    }
    static Task CompletedTask() requires(std::is_void_v<T>) {
        auto state = std::make_shared<detail::TaskState<T>>();
        (void)state->Complete();
        return Task(std::move(state));
    }
    static Task FromException(std::exception_ptr error) {
        auto state = std::make_shared<detail::TaskState<T>>();
        state->SetError(std::move(error));
        (void)state->Complete();
        return Task(std::move(state));
    }

    // Awaiting an lvalue copies the result; awaiting an rvalue moves it out.
    auto operator co_await() const& { return detail::TaskAwaiter<T, false>{CheckedState()}; }
    auto operator co_await() && { return detail::TaskAwaiter<T, true>{CheckedState()}; }

private:
    friend class detail::TaskPromise<T>;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : _state(std::move(state)) {}

    const detail::TaskState<T>& State() const {
        if (!_state) {
            detail::AsyncContractFailure(
                "Task: the handle is empty (default-constructed or moved from)");
        }
        return *_state;
    }
    std::shared_ptr<detail::TaskState<T>> CheckedState() const {
        (void)State();
        return _state;
    }
    void CheckCompleted() const {
        if (!State().IsCompleted()) {
            detail::AsyncContractFailure("Task::Result called before the task completed");
        }
    }

    std::shared_ptr<detail::TaskState<T>> _state;
};

template <typename T>
Task<T> detail::TaskPromise<T>::get_return_object() {
    return Task<T>(this->_state);
}

inline Task<void> detail::TaskPromise<void>::get_return_object() {
    return Task<void>(_state);
}

}  // namespace engine
