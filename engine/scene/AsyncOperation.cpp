/*
 * Holds the completion handlers of one scene load and runs them when it ends. Handlers registered
 * earlier wait in an event that Complete raises; later ones are called straight from OnCompleted.
 */
#include "engine/scene/AsyncOperation.h"

#include "engine/base/log.h"

#include <exception>

namespace engine {

namespace {
// Rethrowing is the way to get at the exception's type, and so its text, from an exception_ptr.
void LogCompletionError(const std::exception_ptr& error, AsyncOperation& operation) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error("[SceneManager] A completion handler for the load of '{}' threw: {}",
                   operation.SceneName(), e.what());
    } catch (...) {
        Log::Error(
            "[SceneManager] A completion handler for the load of '{}' threw a non-standard "
            "exception",
            operation.SceneName());
    }
}
}  // namespace

AsyncOperation::AsyncOperation(std::string sceneName)
    : _sceneName(std::move(sceneName)), _completed(&LogCompletionError) {
}

Connection AsyncOperation::OnCompleted(Callback callback) {
    if (!callback) {
        return {};
    }
    if (_done) {
        callback(*this);
        return {};
    }
    return _completed.Subscribe(std::move(callback));
}

void AsyncOperation::Complete(std::string error) {
    // Error and flag are set before the raise, so handlers see the final state.
    _error = std::move(error);
    _done = true;
    _completed.Raise(*this);
    _completed.DisconnectAll();  // each handler runs once
}

}  // namespace engine
