/*
 * Turns a co_await on a frame, a delay, a condition or the main thread into a coroutine handle
 * that is resumed later. Frame waits fill a FrameWait inside the awaiter and give the scheduler
 * its address, so the awaiter must stay in place until resumption; failures come back through the
 * wait's error. A switch to the main thread skips the scheduler's wait lists and posts the handle
 * to the queue.
 */
#include "engine/async/Awaitables.h"

namespace engine {

namespace detail {

FrameWaitAwaiter::FrameWaitAwaiter(FrameWait::Kind kind, double seconds,
                                   std::function<bool()> predicate, CancellationToken token)
    : _seconds(seconds) {
    _wait.kind = kind;
    _wait.predicate = std::move(predicate);
    _wait.token = std::move(token);
}

bool FrameWaitAwaiter::await_ready() {
    if (_wait.token.IsCancellationRequested()) {
        // Returning ready with the error set skips suspension, so await_resume throws at once and
        // nothing is registered.
        _wait.error = std::make_exception_ptr(OperationCanceledException());
        return true;
    }
    // A condition that already holds costs no frame.
    return _wait.kind == FrameWait::Kind::Condition && _wait.predicate();
}

bool FrameWaitAwaiter::await_suspend(std::coroutine_handle<> handle) {
    _wait.handle = handle;
    // False resumes the coroutine at once: Register has then stored a shutdown error for
    // await_resume to throw.
    return Scheduler::Current().Register(_wait, _seconds);
}

void FrameWaitAwaiter::await_resume() const {
    if (_wait.error) {
        std::rethrow_exception(_wait.error);
    }
}

bool MainThreadAwaiter::await_ready() {
    MainThreadQueue& queue = Scheduler::Current().Queue();
    if (queue.IsMainThread()) {
        return true;
    }
    _sender = queue.GetSender();
    return false;
}

void MainThreadAwaiter::await_suspend(std::coroutine_handle<> handle) const {
    // When the queue is gone the runtime is shutting down and the coroutine stays suspended.
    _sender.Post([handle] { handle.resume(); });
}

}  // namespace detail

detail::FrameWaitAwaiter NextFrame() {
    // With an empty token, only the scheduler's shutdown can end this wait early.
    return {detail::FrameWait::Kind::NextFrame, 0.0, {}, {}};
}

detail::FrameWaitAwaiter EndOfFrame() {
    return {detail::FrameWait::Kind::EndOfFrame, 0.0, {}, {}};
}

detail::FrameWaitAwaiter Delay(float seconds, CancellationToken token) {
    return {detail::FrameWait::Kind::GameTime, static_cast<double>(seconds), {}, std::move(token)};
}

detail::FrameWaitAwaiter DelayRealtime(float seconds, CancellationToken token) {
    return {detail::FrameWait::Kind::RealTime, static_cast<double>(seconds), {}, std::move(token)};
}

detail::FrameWaitAwaiter WaitUntil(std::function<bool()> predicate, CancellationToken token) {
    if (!predicate) {
        detail::AsyncContractFailure("WaitUntil needs a predicate");
    }
    return {detail::FrameWait::Kind::Condition, 0.0, std::move(predicate), std::move(token)};
}

detail::MainThreadAwaiter SwitchToMainThread() {
    return {};
}

}  // namespace engine
