#pragma once
// Hands work from any thread to the main thread. Workers post; the frame loop drains the queue
// in its Input phase (the Scheduler registers that). The queue belongs to the runtime; workers
// that may outlive it post through a Sender, which drops items once the queue is gone.
//
// Items posted while a drain runs wait for the next drain, so a drain always ends.

#include "engine/base/CurrentInstance.h"

#include <functional>
#include <memory>
#include <thread>

namespace engine {

class MainThreadQueue {
    struct State;

public:
    // A copyable handle for posting that stays safe to use after the queue is destroyed.
    class Sender {
    public:
        Sender() = default;
        // False (and `item` dropped) when the queue no longer exists.
        bool Post(std::function<void()> item) const;

    private:
        friend class MainThreadQueue;
        explicit Sender(std::weak_ptr<State> state) : _state(std::move(state)) {}
        std::weak_ptr<State> _state;
    };

    // The constructing thread becomes the main thread.
    MainThreadQueue();
    // Items still queued are dropped without running.
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread.
    void Post(std::function<void()> item);
    [[nodiscard]] Sender GetSender() const { return Sender(_state); }

    // Main thread only. Runs the items queued before the call, in posting order; an item that
    // throws is logged and the rest still run. Returns how many items ran.
    int Drain();

    // Any thread: whether the caller is the thread that created the queue.
    [[nodiscard]] bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }
    [[nodiscard]] std::thread::id MainThreadId() const { return _mainThread; }
    // Items waiting for the next drain (a snapshot; other threads may be posting).
    [[nodiscard]] size_t PendingCount() const;

    // The queue created last and still alive (the process has one at a time), or null.
    [[nodiscard]] static MainThreadQueue* Current();

private:
    std::shared_ptr<State> _state;
    std::thread::id _mainThread;
    CurrentInstance<MainThreadQueue> _current;
};

}  // namespace engine
