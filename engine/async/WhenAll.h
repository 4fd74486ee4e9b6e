#pragma once
// Waits for several tasks. The combined task completes once every task has ended; if any
// failed, it rethrows the first failure in vector order (the others still ran to their end).

#include "engine/async/Task.h"

#include <exception>
#include <vector>

namespace engine {

Task<void> WhenAll(std::vector<Task<void>> tasks);

template <typename T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<T> results;
    results.reserve(tasks.size());
    std::exception_ptr firstError;
    for (auto& task : tasks) {
        try {
            results.push_back(co_await std::move(task));
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
    co_return results;
}

}  // namespace engine
