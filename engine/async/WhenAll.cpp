/*
 * Awaits the tasks in vector order; they are eager and already started, so the sequential loop
 * holds none of them back.
 */
#include "engine/async/WhenAll.h"

namespace engine {

Task<void> WhenAll(std::vector<Task<void>> tasks) {
    std::exception_ptr firstError;
    for (auto& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

}  // namespace engine
