/*
 * Settles the race between a task finishing and its awaiter registering, through one atomic
 * pointer. Whichever side comes second finds the other's mark: Complete then returns the awaiter
 * to resume, while SetContinuation returns false so that the awaiter goes on without suspending. A
 * second completion or a second awaiter aborts the process.
 */
#include "engine/async/Task.h"

#include <cstdio>
#include <cstdlib>

namespace engine::detail {

void AsyncContractFailure(const char* message) {
    std::fprintf(stderr, "engine/async contract violation: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

void* TaskStateBase::CompletedMark() {
    static char mark;
    return &mark;
}

std::coroutine_handle<> TaskStateBase::Complete() {
    void* previous = _continuation.exchange(CompletedMark(), std::memory_order_acq_rel);
    if (previous == CompletedMark()) {
        AsyncContractFailure("Task completed twice");
    }
    return previous ? std::coroutine_handle<>::from_address(previous) : std::coroutine_handle<>();
}

bool TaskStateBase::SetContinuation(std::coroutine_handle<> awaiter) {
    void* expected = nullptr;
    if (_continuation.compare_exchange_strong(expected, awaiter.address(),
                                              std::memory_order_acq_rel)) {
        return true;
    }
    // The failed exchange left the found value in `expected`; anything but the mark is another
    // awaiter's frame.
    if (expected != CompletedMark()) {
        AsyncContractFailure("Task awaited twice: a task has at most one awaiter");
    }
    return false;
}

bool IsCancellation(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const OperationCanceledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace engine::detail
