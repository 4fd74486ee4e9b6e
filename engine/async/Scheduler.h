#pragma once
// Resumes coroutines waiting on frame conditions, inside the frame loop's phases and on the main
// thread only: the main-thread queue in Input, next-frame waits, delays and conditions in
// Coroutines, end-of-frame waits in EndOfFrame. One per runtime; it registers its phase
// handlers on construction and removes them on destruction. It keeps no ownership of the
// waiting coroutines: each wait lives in its coroutine's frame until resumed.
//
// On destruction, coroutines still waiting are resumed with OperationCanceledException so that
// they unwind and free their frames.

#include "engine/async/Cancellation.h"
#include "engine/base/FrameLoop.h"

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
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

    // For RunOnWorker, on the main thread: a worker result is on its way to the queue. On
    // shutdown the scheduler waits for every such result and resumes its coroutine with
    // OperationCanceledException, so that no coroutine frame is left behind. False when the
    // scheduler is shutting down: the awaiter must not suspend then.
    bool BeginWorkerWait();
    // Any thread, once the worker's resumption has been posted (the last use of the scheduler).
    void EndWorkerWait();
    // True from the start of the destructor: resumed waits end with OperationCanceledException.
    [[nodiscard]] bool IsShuttingDown() const { return _shuttingDown; }

    // Slack on deadlines, so that accumulated float error in frame times does not cost a frame.
    static constexpr double DeadlineEpsilon = 1e-5;

private:
    void RunCoroutines();
    void RunEndOfFrame();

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
    Scheduler* _previous = nullptr;
};

}  // namespace engine
