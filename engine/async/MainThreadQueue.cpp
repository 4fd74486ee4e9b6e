/*
 * Carries callables from any thread to the main thread through one mutex-guarded list in shared
 * state. The queue owns that state and senders hold it weakly, so a late post finds it expired or
 * closed and is refused. Draining takes the whole list under the lock but runs it unlocked, so an
 * item can post without deadlocking.
 */
#include "engine/async/MainThreadQueue.h"

#include "engine/async/Task.h"
#include "engine/base/log.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

namespace engine {

struct MainThreadQueue::State {
    std::mutex mutex;
    std::vector<std::function<void()>> items;  // guarded by mutex
    bool closed = false;                       // guarded by mutex

    bool Post(std::function<void()>&& item) {
        std::lock_guard lock(mutex);
        if (closed) {
            return false;
        }
        items.push_back(std::move(item));
        return true;
    }
};

bool MainThreadQueue::Sender::Post(std::function<void()> item) const {
    // The local shared_ptr keeps the mutex alive through the post even if the queue is destroyed
    // meanwhile; `closed` then refuses the item.
    auto state = _state.lock();
    return state && state->Post(std::move(item));
}

MainThreadQueue::MainThreadQueue()
    : _state(std::make_shared<State>()), _mainThread(std::this_thread::get_id()) {
    _current.Enter(this);
}

MainThreadQueue::~MainThreadQueue() {
    _current.Leave();
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(_state->mutex);
        // Closing and emptying under one lock leaves no gap: a racing post either lands in
        // `dropped` or fails.
        _state->closed = true;
        dropped.swap(_state->items);
    }
    // `dropped` is destroyed outside the lock: an item's captures may post again.
}

MainThreadQueue* MainThreadQueue::Current() {
    return CurrentInstance<MainThreadQueue>::Get();
}

void MainThreadQueue::Post(std::function<void()> item) {
    const bool posted = _state->Post(std::move(item));
    (void)posted;  // the queue itself is alive, so it is open
}

size_t MainThreadQueue::PendingCount() const {
    std::lock_guard lock(_state->mutex);
    return _state->items.size();
}

int MainThreadQueue::Drain() {
    if (!IsMainThread()) {
        detail::AsyncContractFailure("MainThreadQueue::Drain called off the main thread");
    }
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(_state->mutex);
        // With A and B queued and A posting C, this batch runs A and B and returns 2; C stays
        // queued.
        batch.swap(_state->items);
    }
    for (auto& item : batch) {
        try {
            item();
        } catch (const std::exception& e) {
            Log::Error("[MainThreadQueue] A queued item failed: {}", e.what());
        } catch (...) {
            Log::Error("[MainThreadQueue] A queued item failed with an unknown exception");
        }
    }
    // Items that threw are counted too.
    return static_cast<int>(batch.size());
}

}  // namespace engine
