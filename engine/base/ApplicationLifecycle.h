#pragma once
// The application's lifecycle moments that the operating system reports: low memory, a request
// to quit, quitting, pause and resume. The engine raises them: each frame loop owns one
// (FrameLoop::Lifecycle()), and whoever drives that loop turns the platform's notifications into
// raises on the main thread, between frames or in the Input phase (the phone's activity bridge
// forwards the activity's callbacks; the desktop runner raises quit at the end of a run).
// Services and components subscribe; each unsubscribes with the id it got.
//
// Callbacks run synchronously on the main thread in subscription order; subscriptions changed
// during a raise take effect after it. An exception from a callback is logged and the others
// still run.

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class ApplicationLifecycle {
public:
    using Id = uint64_t;
    using Callback = std::function<void()>;
    // True allows the quit.
    using QuitRequestCallback = std::function<bool()>;
    using PauseCallback = std::function<void(bool paused)>;

    // Each throws std::invalid_argument for an empty callback.
    Id SubscribeLowMemory(Callback callback);
    Id SubscribeQuitRequest(QuitRequestCallback callback);
    Id SubscribeQuitting(Callback callback);
    Id SubscribePause(PauseCallback callback);
    // Unknown or already removed ids are ignored.
    void Unsubscribe(Id id);
    [[nodiscard]] size_t SubscriberCount() const { return _entries.size(); }

    void RaiseLowMemory();
    // Whether the app may quit: true unless a subscriber refuses (a throwing one does not refuse).
    [[nodiscard]] bool RequestQuit();
    void RaiseQuitting();
    // The quit of a platform that asks first: RequestQuit, then RaiseQuitting when allowed.
    // Returns whether it quit.
    bool Quit();
    void RaisePause(bool paused);

private:
    enum class Kind { LowMemory, QuitRequest, Quitting, Pause };
    struct Entry {
        Id id;
        Kind kind;
        Callback callback;
        QuitRequestCallback quitRequest;
        PauseCallback pause;
    };

    Id Add(Entry entry);
    // The entries of `kind` as they are when the raise starts.
    [[nodiscard]] std::vector<Entry> Snapshot(Kind kind) const;

    std::vector<Entry> _entries;
    Id _nextId = 1;
};

}  // namespace engine
