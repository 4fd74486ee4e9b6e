#pragma once
// What a Task can wait for. Every wait resumes its coroutine on the main thread inside a frame
// loop phase, through the Scheduler current when it suspends:
//
//   co_await NextFrame();            Coroutines phase of the next frame
//   co_await EndOfFrame();           EndOfFrame phase of this frame, or of the next one when this
//                                    frame's has already begun
//   co_await Delay(0.5f, token);     Coroutines phase of the first frame whose Time::time() has
//                                    reached the start plus 0.5 s (game time)
//   co_await DelayRealtime(2.0f);    the same on Time::realtimeSinceStartup()
//   co_await WaitUntil(predicate);   Coroutines phase of the first frame in which predicate()
//                                    holds (at once if it already holds)
//   co_await SwitchToMainThread();   at once on the main thread; from a worker, in the next drain
//                                    of the main-thread queue
//   T value = co_await RunOnWorker(fn);  fn runs on the shared pool; its result or exception
//                                    comes back on the main thread through the queue
//
// A cancelled token ends Delay, DelayRealtime and WaitUntil with OperationCanceledException
// (thrown at the co_await, so the code after it never runs), at once when it was cancelled
// before the co_await, else no later than the next Coroutines phase. A predicate that throws
// ends its WaitUntil with that exception.
//
// The awaitables are meant to be awaited where they are made: `co_await Delay(1.0f);`.
//
// GCC 12 destroys some temporaries of a co_await expression twice: a lambda that owns something
// (captures a shared_ptr, a string, ...) passed as a temporary to WaitUntil crashes under ASan.
// Put such a predicate into a named local first, or capture plain pointers or references.

#include "engine/async/Cancellation.h"
#include "engine/async/MainThreadQueue.h"
#include "engine/async/Scheduler.h"
#include "engine/async/Task.h"
#include "engine/async/ThreadPool.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace engine {

namespace detail {

class FrameWaitAwaiter {
public:
    FrameWaitAwaiter(FrameWait::Kind kind, double seconds, std::function<bool()> predicate,
                     CancellationToken token);
    FrameWaitAwaiter(const FrameWaitAwaiter&) = delete;
    FrameWaitAwaiter& operator=(const FrameWaitAwaiter&) = delete;

    bool await_ready();
    bool await_suspend(std::coroutine_handle<> handle);
    void await_resume() const;

private:
    FrameWait _wait;
    double _seconds = 0.0;
};

class MainThreadAwaiter {
public:
    MainThreadAwaiter() = default;
    MainThreadAwaiter(const MainThreadAwaiter&) = delete;
    MainThreadAwaiter& operator=(const MainThreadAwaiter&) = delete;

    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}

private:
    MainThreadQueue::Sender _sender;
};

template <typename R, typename F>
class WorkerAwaiter {
public:
    WorkerAwaiter(ThreadPool& pool, F& fn) : _pool(pool), _fn(fn) {}
    WorkerAwaiter(const WorkerAwaiter&) = delete;
    WorkerAwaiter& operator=(const WorkerAwaiter&) = delete;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        Scheduler& scheduler = Scheduler::Current();
        _scheduler = &scheduler;
        const std::optional<uint64_t> sequence = scheduler.BeginWorkerWait();
        if (!sequence) {
            return false;  // shutting down: await_resume reports the cancellation at once
        }
        // The awaiter stays in the suspended frame until the resumption runs, and the
        // scheduler's hand-over (queue or lockstep list, both locked) orders the worker's writes
        // before the main thread's reads.
        _pool.Submit([this, handle, &scheduler, sequence = *sequence] {
            try {
                if constexpr (std::is_void_v<R>) {
                    _fn();
                } else {
                    _result.emplace(_fn());
                }
            } catch (...) {
                _error = std::current_exception();
            }
            // A scheduler shutting down waits for this hand-over and resumes it before it goes.
            scheduler.FinishWorkerWait(sequence, [handle] { handle.resume(); });
        });
        return true;
    }
    R await_resume() {
        if (_scheduler != nullptr && _scheduler->IsShuttingDown()) {
            throw OperationCanceledException("The scheduler shut down while the worker ran");
        }
        if (_error) {
            std::rethrow_exception(_error);
        }
        if constexpr (!std::is_void_v<R>) {
            return std::move(*_result);
        }
    }

private:
    struct Empty {};
    ThreadPool& _pool;
    F& _fn;
    Scheduler* _scheduler = nullptr;
    std::conditional_t<std::is_void_v<R>, Empty, std::optional<R>> _result;
    std::exception_ptr _error;
};

}  // namespace detail

[[nodiscard]] detail::FrameWaitAwaiter NextFrame();
[[nodiscard]] detail::FrameWaitAwaiter EndOfFrame();
[[nodiscard]] detail::FrameWaitAwaiter Delay(float seconds, CancellationToken token = {});
[[nodiscard]] detail::FrameWaitAwaiter DelayRealtime(float seconds, CancellationToken token = {});
[[nodiscard]] detail::FrameWaitAwaiter WaitUntil(std::function<bool()> predicate,
                                                 CancellationToken token = {});
[[nodiscard]] detail::MainThreadAwaiter SwitchToMainThread();

// Runs `fn` on `pool`; the task completes on the main thread with fn's result or exception.
template <typename F>
Task<std::invoke_result_t<F&>> RunOnWorker(ThreadPool& pool, F fn) {
    using R = std::invoke_result_t<F&>;
    co_return co_await detail::WorkerAwaiter<R, F>(pool, fn);
}

template <typename F>
Task<std::invoke_result_t<F&>> RunOnWorker(F fn) {
    return RunOnWorker(ThreadPool::Shared(), std::move(fn));
}

}  // namespace engine
