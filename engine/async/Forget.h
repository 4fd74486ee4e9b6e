#pragma once
// Fire-and-forget for tasks nobody awaits. The task keeps running; if it ends with an exception
// (now or later), one error line "[ownerTag] <what()>" is logged when it ends. Cancellation is
// not an error and logs only at debug level. Nothing escapes into the frame loop.

#include "engine/async/Task.h"

#include <exception>
#include <string>
#include <string_view>

namespace engine {

namespace detail {

void ReportForgottenFailure(const std::exception_ptr& error, const std::string& ownerTag);

template <typename T>
Task<void> ObserveForgotten(Task<T> task, std::string ownerTag) {
    try {
        co_await std::move(task);
    } catch (...) {
        ReportForgottenFailure(std::current_exception(), ownerTag);
    }
}

}  // namespace detail

template <typename T>
void Forget(Task<T> task, std::string_view ownerTag) {
    if (!task.IsValid()) {
        return;
    }
    // The observer's own frame frees itself when the task ends.
    (void)detail::ObserveForgotten(std::move(task), std::string(ownerTag));
}

}  // namespace engine
