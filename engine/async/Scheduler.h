#pragma once
// Resumes coroutines waiting on frame conditions, inside the frame loop's phases and on the main
// thread only: the main-thread queue in Input, next-frame waits, delays and conditions in
// Coroutines, end-of-frame waits in EndOfFrame. One per runtime; it registers its phase
// handlers on construction and removes them on destruction. It keeps no ownership of the
// waiting coroutines: each wait lives in its coroutine's frame until resumed.
//
// On destruction, coroutines still waiting are resumed with OperationCanceledException so that
// they unwind and free their frames.
//
// Worker results (RunOnWorker) normally come back through the queue in the order the workers
// finish, at whichever frame they happen to finish by. With workers in lockstep (the simulator),
// each frame's Input phase first waits until every worker job started so far has finished, then
// resumes their coroutines in the order the jobs were started, then drains the queue: the same
// inputs give the same frames and the same order of events, however fast the workers run. Only
// pool work and HTTP answers to requests made on the main thread take part; what other threads
// post (host messages, a recorder's events) still arrives when it arrives.

#include "engine/async/Cancellation.h"
#include "engine/base/CurrentInstance.h"
#include "engine/base/FrameLoop.h"

#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

class MainThreadQueue;

namespace detail {

// One suspended coroutine and what it waits for. Owned by the awaiter in the coroutine's frame.
struct FrameWait {
    enum class Kind { NextFrame, EndOfFrame, GameTime, RealTime, Condition };

    Kind kind = Kind::NextFrame;
    std::coroutine_handle<> handle;
    // NextFrame: the frame of suspension (resumes in a later one). EndOfFrame: the frame to
    // resume in. Filled by the scheduler.
    int64_t frame = 0;
    // GameTime / RealTime: the deadline in seconds of game time / real time since start.
    double deadline = 0.0;
    std::function<bool()> predicate;  // Condition
    CancellationToken token;          // GameTime, RealTime, Condition
    // Set when the wait ends in failure (cancellation, a throwing predicate, shutdown).
    std::exception_ptr error;
};

}  // namespace detail

class Scheduler {
public:
    Scheduler(FrameLoop& loop, MainThreadQueue& queue);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The scheduler created last and still alive. Aborts with a message when there is none:
    // frame waits need a runtime.
    [[nodiscard]] static Scheduler& Current();
    [[nodiscard]] static Scheduler* TryCurrent();

    [[nodiscard]] FrameLoop& Loop() const { return _loop; }
    [[nodiscard]] MainThreadQueue& Queue() const { return _queue; }
    // Coroutines currently suspended on frame waits.
    [[nodiscard]] size_t PendingWaitCount() const {
        return _frameWaits.size() + _endOfFrameWaits.size();
    }

    // For awaitables, on the main thread: takes `wait` (which must stay where it is until its
    // coroutine resumes) and fills in its frame and deadline. False when the wait did not
    // suspend because the scheduler is shutting down; `wait.error` then says so.
    bool Register(detail::FrameWait& wait, double delaySeconds = 0.0);

    // For RunOnWorker, on the main thread: a worker job is starting whose result comes back to
    // the main thread. Returns the job's place in the start order, to hand to FinishWorkerWait,
    // or nothing when the scheduler is shutting down: the awaiter must not suspend then. On
    // shutdown the scheduler waits for every such job and resumes its coroutine with
    // OperationCanceledException, so that no coroutine frame is left behind.
    [[nodiscard]] std::optional<uint64_t> BeginWorkerWait();
    // Any thread, as the worker's last use of the scheduler: `resumption` runs on the main
    // thread, through the queue or (in lockstep) in start order at the next frame's start.
    void FinishWorkerWait(uint64_t sequence, std::function<void()> resumption);

    // Main thread. See the top of this file; off by default.
    void SetWorkersInLockstep(bool lockstep) { _workersInLockstep = lockstep; }
    [[nodiscard]] bool WorkersInLockstep() const { return _workersInLockstep.load(); }
    // True from the start of the destructor: resumed waits end with OperationCanceledException.
    [[nodiscard]] bool IsShuttingDown() const { return _shuttingDown; }

    // Slack on deadlines, so that accumulated float error in frame times does not cost a frame.
    static constexpr double DeadlineEpsilon = 1e-5;

private:
    void RunInput();
    void RunCoroutines();
    void RunEndOfFrame();
    // Blocks until no worker job is out, draining the queue meanwhile (for a job that itself
    // waits on the main thread).
    void WaitForWorkers();
    // Resumes the lockstep results gathered so far, in start order.
    void ResumeFinishedWorkers();

    FrameLoop& _loop;
    MainThreadQueue& _queue;
    FrameLoop::HandlerId _inputHandler;
    FrameLoop::HandlerId _coroutinesHandler;
    FrameLoop::HandlerId _endOfFrameHandler;
    std::vector<detail::FrameWait*> _frameWaits;       // resumed in Coroutines
    std::vector<detail::FrameWait*> _endOfFrameWaits;  // resumed in EndOfFrame
    int64_t _endOfFrameRanFor = -1;                    // frame whose EndOfFrame phase has begun
    std::atomic<bool> _shuttingDown{false};
    std::atomic<int> _workerWaits{0};
    std::atomic<uint64_t> _nextWorkerSequence{0};
    std::atomic<bool> _workersInLockstep{false};  // read by workers
    std::mutex _workersMutex;
    std::condition_variable _workerFinished;
    // Lockstep results not yet resumed, by start order; guarded by _workersMutex.
    std::vector<std::pair<uint64_t, std::function<void()>>> _finishedWorkers;
    CurrentInstance<Scheduler> _current;
};

}  // namespace engine
