#include "engine/async/Scheduler.h"

#include "engine/async/MainThreadQueue.h"
#include "engine/async/Task.h"
#include "engine/base/Time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace engine {

namespace {

using detail::FrameWait;

// Decides whether a Coroutines-phase wait ends now; sets `wait.error` when it ends in failure.
bool IsDue(FrameWait& wait, int64_t frame, double gameTime, double realTime) {
    if (wait.token.IsCancellationRequested()) {
        wait.error = std::make_exception_ptr(OperationCanceledException());
        return true;
    }
    switch (wait.kind) {
        case FrameWait::Kind::NextFrame:
            return wait.frame < frame;
        case FrameWait::Kind::GameTime:
            return gameTime + Scheduler::DeadlineEpsilon >= wait.deadline;
        case FrameWait::Kind::RealTime:
            return realTime + Scheduler::DeadlineEpsilon >= wait.deadline;
        case FrameWait::Kind::Condition:
            try {
                return wait.predicate();
            } catch (...) {
                wait.error = std::current_exception();
                return true;
            }
        case FrameWait::Kind::EndOfFrame:
            break;
    }
    return false;
}

}  // namespace

Scheduler::Scheduler(FrameLoop& loop, MainThreadQueue& queue) : _loop(loop), _queue(queue) {
    _inputHandler = _loop.Add(FramePhase::Input, [this] { RunInput(); });
    _coroutinesHandler = _loop.Add(FramePhase::Coroutines, [this] { RunCoroutines(); });
    _endOfFrameHandler = _loop.Add(FramePhase::EndOfFrame, [this] { RunEndOfFrame(); });
    _current.Enter(this);
}

Scheduler::~Scheduler() {
    _loop.Remove(_inputHandler);
    _loop.Remove(_coroutinesHandler);
    _loop.Remove(_endOfFrameHandler);
    // Unwind what still waits; Register refuses new waits from here on, so one pass suffices.
    _shuttingDown = true;
    // Worker results still on their way: wait for each to reach the queue and let the queue
    // resume them (their awaiters throw OperationCanceledException now), so their frames unwind.
    // The queue keeps being drained meanwhile, for a worker that itself waits on the main thread.
    WaitForWorkers();
    ResumeFinishedWorkers();
    _queue.Drain();
    std::vector<FrameWait*> waits;
    waits.swap(_frameWaits);
    waits.insert(waits.end(), _endOfFrameWaits.begin(), _endOfFrameWaits.end());
    _endOfFrameWaits.clear();
    for (FrameWait* wait : waits) {
        wait->error = std::make_exception_ptr(
            OperationCanceledException("The scheduler shut down while the coroutine waited"));
        wait->handle.resume();
    }
    _current.Leave();
}

std::optional<uint64_t> Scheduler::BeginWorkerWait() {
    if (_shuttingDown) {
        return std::nullopt;
    }
    _workerWaits.fetch_add(1);
    return _nextWorkerSequence.fetch_add(1);
}

void Scheduler::FinishWorkerWait(uint64_t sequence, std::function<void()> resumption) {
    // The hand-over and the count's drop happen under one lock, so that a waiter cannot miss the
    // notification; the count drops last: once it reaches zero a shutting-down scheduler may go.
    std::lock_guard lock(_workersMutex);
    if (_workersInLockstep) {
        _finishedWorkers.emplace_back(sequence, std::move(resumption));
    } else {
        _queue.Post(std::move(resumption));
    }
    _workerWaits.fetch_sub(1);
    _workerFinished.notify_all();
}

void Scheduler::RunInput() {
    if (_workersInLockstep) {
        WaitForWorkers();
    }
    ResumeFinishedWorkers();
    _queue.Drain();
}

void Scheduler::WaitForWorkers() {
    std::unique_lock lock(_workersMutex);
    while (_workerWaits.load() != 0) {
        _workerFinished.wait_for(lock, std::chrono::milliseconds(1),
                                 [this] { return _workerWaits.load() == 0; });
        if (_workerWaits.load() != 0) {
            lock.unlock();
            _queue.Drain();
            lock.lock();
        }
    }
}

void Scheduler::ResumeFinishedWorkers() {
    std::vector<std::pair<uint64_t, std::function<void()>>> finished;
    {
        std::lock_guard lock(_workersMutex);
        finished.swap(_finishedWorkers);
    }
    std::sort(finished.begin(), finished.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [sequence, resumption] : finished) {
        resumption();
    }
}

Scheduler* Scheduler::TryCurrent() {
    return CurrentInstance<Scheduler>::Get();
}

Scheduler& Scheduler::Current() {
    Scheduler* current = TryCurrent();
    if (!current) {
        detail::AsyncContractFailure(
            "no engine::Scheduler exists: frame waits (NextFrame, Delay, WaitUntil, "
            "SwitchToMainThread, RunOnWorker, ...) need one created for the FrameLoop");
    }
    return *current;
}

bool Scheduler::Register(FrameWait& wait, double delaySeconds) {
    if (!_queue.IsMainThread()) {
        detail::AsyncContractFailure(
            "a frame wait was awaited off the main thread; co_await SwitchToMainThread() first");
    }
    if (_shuttingDown) {
        wait.error =
            std::make_exception_ptr(OperationCanceledException("The scheduler is shutting down"));
        return false;
    }
    const int64_t frame = Time::FrameCount();
    switch (wait.kind) {
        case FrameWait::Kind::NextFrame:
            wait.frame = frame;
            break;
        case FrameWait::Kind::EndOfFrame:
            // This frame's end if it has not been reached yet, else the next frame's.
            wait.frame = (_loop.InFrame() && _endOfFrameRanFor != frame) ? frame : frame + 1;
            _endOfFrameWaits.push_back(&wait);
            return true;
        case FrameWait::Kind::GameTime:
            wait.deadline = Time::GetTime() + delaySeconds;
            break;
        case FrameWait::Kind::RealTime:
            wait.deadline = _loop.RealTime() + delaySeconds;
            break;
        case FrameWait::Kind::Condition:
            break;
    }
    _frameWaits.push_back(&wait);
    return true;
}

void Scheduler::RunCoroutines() {
    const int64_t frame = Time::FrameCount();
    const double gameTime = Time::GetTime();
    const double realTime = Time::RealtimeSinceStartup();
    // Waits registered by the coroutines resumed here join the list and are first checked in
    // the next frame, so a coroutine that waits again cannot spin within one phase.
    std::vector<FrameWait*> batch;
    batch.swap(_frameWaits);
    std::vector<FrameWait*> kept;
    kept.reserve(batch.size());
    for (FrameWait* wait : batch) {
        if (IsDue(*wait, frame, gameTime, realTime)) {
            wait->handle.resume();
        } else {
            kept.push_back(wait);
        }
    }
    kept.insert(kept.end(), _frameWaits.begin(), _frameWaits.end());
    _frameWaits.swap(kept);
}

void Scheduler::RunEndOfFrame() {
    const int64_t frame = Time::FrameCount();
    _endOfFrameRanFor = frame;
    std::vector<FrameWait*> batch;
    batch.swap(_endOfFrameWaits);
    std::vector<FrameWait*> kept;
    for (FrameWait* wait : batch) {
        if (wait->frame <= frame) {
            wait->handle.resume();
        } else {
            kept.push_back(wait);
        }
    }
    kept.insert(kept.end(), _endOfFrameWaits.begin(), _endOfFrameWaits.end());
    _endOfFrameWaits.swap(kept);
}

}  // namespace engine
