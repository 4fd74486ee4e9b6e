#pragma once
// The application's lifecycle moments that the operating system reports: low memory, a request
// to quit, quitting, pause and resume. The engine raises them: each frame loop owns one
// (FrameLoop::Lifecycle()), and whoever drives that loop turns the platform's notifications into
// raises on the main thread, between frames or in the Input phase (the phone's activity bridge
// forwards the activity's callbacks; the desktop runner raises quit at the end of a run).
// Services and components subscribe and keep the Connection they get: the subscription ends when
// it is released or destroyed (engine/base/Connection.h).
//
// Callbacks run synchronously on the main thread in subscription order; subscriptions changed
// during a raise take effect after it (engine/base/Event.h). An exception from a callback is
// logged and the others still run.

#include "engine/base/Connection.h"
#include "engine/base/Event.h"

#include <cstddef>
#include <functional>

namespace engine {

class ApplicationLifecycle {
public:
    using Callback = std::function<void()>;
    // True allows the quit.
    using QuitRequestCallback = std::function<bool()>;
    using PauseCallback = std::function<void(bool paused)>;

    ApplicationLifecycle();
    ApplicationLifecycle(const ApplicationLifecycle&) = delete;
    ApplicationLifecycle& operator=(const ApplicationLifecycle&) = delete;

    // Each throws std::invalid_argument for an empty callback.
    [[nodiscard]] Connection SubscribeLowMemory(Callback callback);
    [[nodiscard]] Connection SubscribeQuitRequest(QuitRequestCallback callback);
    [[nodiscard]] Connection SubscribeQuitting(Callback callback);
    [[nodiscard]] Connection SubscribePause(PauseCallback callback);
    // Callbacks of all four moments that the next raise would call.
    [[nodiscard]] size_t SubscriberCount() const;

    void RaiseLowMemory();
    // Whether the app may quit: true unless a subscriber refuses (a throwing one does not refuse).
    [[nodiscard]] bool RequestQuit();
    void RaiseQuitting();
    // The quit of a platform that asks first: RequestQuit, then RaiseQuitting when allowed.
    // Returns whether it quit.
    bool Quit();
    void RaisePause(bool paused);

private:
    Event<> _lowMemory;
    Event<bool&> _quitRequest;  // a subscriber refusing sets the flag false
    Event<> _quitting;
    Event<bool> _pause;
};

}  // namespace engine
