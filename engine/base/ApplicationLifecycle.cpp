/*
 * Turns platform moments into raises of four events, each built with an error handler that logs,
 * so one failing callback does not stop the rest. Subscribing rejects empty callbacks and passes
 * the others on to the matching event. A quit request collects its answer through a flag passed by
 * reference, and Quit raises the quitting event only if that flag is still true.
 */
#include "engine/base/ApplicationLifecycle.h"

#include "engine/base/log.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace engine {
namespace {

void LogFailure(const char* moment, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error("[ApplicationLifecycle] {} callback failed: {}", moment, e.what());
    } catch (...) {
        Log::Error("[ApplicationLifecycle] {} callback failed with an unknown error", moment);
    }
}

// The error handler of the moment's event: logs and lets the raise go on.
template <typename... Args>
auto LoggedAs(const char* moment) {
    return
        [moment](const std::exception_ptr& error, Args... /*args*/) { LogFailure(moment, error); };
}

template <typename F>
F Required(F callback) {
    // Checked before the event sees it: during a raise, a pending entry without a handler is taken
    // as a removal, so an empty callback would be lost silently.
    if (!callback) {
        throw std::invalid_argument("ApplicationLifecycle: empty callback");
    }
    return callback;
}

}  // namespace

ApplicationLifecycle::ApplicationLifecycle()
    : _lowMemory(LoggedAs<>("LowMemory")),
      _quitRequest(LoggedAs<bool&>("QuitRequest")),
      _quitting(LoggedAs<>("Quitting")),
      _pause(LoggedAs<bool>("Pause")) {
}

Connection ApplicationLifecycle::SubscribeLowMemory(Callback callback) {
    return _lowMemory.Subscribe(Required(std::move(callback)));
}

Connection ApplicationLifecycle::SubscribeQuitRequest(QuitRequestCallback callback) {
    // The wrapper only ever writes false, so one refusal stands whatever later subscribers answer.
    // A callback that throws leaves the flag as it was.
    return _quitRequest.Subscribe([allows = Required(std::move(callback))](bool& allowed) {
        if (!allows()) {
            allowed = false;
        }
    });
}

Connection ApplicationLifecycle::SubscribeQuitting(Callback callback) {
    return _quitting.Subscribe(Required(std::move(callback)));
}

Connection ApplicationLifecycle::SubscribePause(PauseCallback callback) {
    return _pause.Subscribe(Required(std::move(callback)));
}

size_t ApplicationLifecycle::SubscriberCount() const {
    return _lowMemory.HandlerCount() + _quitRequest.HandlerCount() + _quitting.HandlerCount() +
           _pause.HandlerCount();
}

void ApplicationLifecycle::RaiseLowMemory() {
    _lowMemory.Raise();
}

bool ApplicationLifecycle::RequestQuit() {
    bool allowed = true;
    // The event's argument type is bool&, so every handler writes to this local.
    _quitRequest.Raise(allowed);
    return allowed;
}

void ApplicationLifecycle::RaiseQuitting() {
    _quitting.Raise();
}

bool ApplicationLifecycle::Quit() {
    if (!RequestQuit()) {
        return false;
    }
    RaiseQuitting();
    return true;
}

void ApplicationLifecycle::RaisePause(bool paused) {
    _pause.Raise(paused);
}

}  // namespace engine
