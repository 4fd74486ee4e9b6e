/*
 * Pins down in which frame and phase a suspended coroutine resumes, and how a wait ends when its
 * token is cancelled, its predicate throws or the scheduler is destroyed. Tasks start when called,
 * usually before the first frame, and then move on only as the test steps frames of 1/60 s.
 * Handlers added to the loop act as game code in the other phases, and expected values are frame
 * numbers or phase stamps, so results do not depend on machine speed. Objects that coroutines
 * reach through pointers live in the test body and must outlast those coroutines' use of them.
 */
#include "AsyncTestRuntime.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Cancellation.h"
#include "engine/async/Forget.h"
#include "engine/async/Task.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

using SchedulerTest = testing::AsyncTest;

// There is no default case, so compilers that check enum switches can point out a phase added
// without a name. The "?" covers values outside the enumerators.
std::string PhaseName(FramePhase phase) {
    switch (phase) {
        case FramePhase::Input:
            return "Input";
        case FramePhase::Update:
            return "Update";
        case FramePhase::Coroutines:
            return "Coroutines";
        case FramePhase::Tweens:
            return "Tweens";
        case FramePhase::LateUpdate:
            return "LateUpdate";
        case FramePhase::Render:
            return "Render";
        case FramePhase::EndOfFrame:
            return "EndOfFrame";
        case FramePhase::Destroy:
            return "Destroy";
    }
    return "?";
}

// "label@frame:Phase" for the moment it is called.
std::string Stamp(const std::string& label) {
    // Needs a current FrameLoop, because the pointer is used directly. The phase is read only
    // inside a frame; elsewhere the stamp ends in "outside".
    const FrameLoop* loop = FrameLoop::Current();
    return label + "@" + std::to_string(Time::FrameCount()) + ":" +
           (loop->InFrame() ? PhaseName(loop->CurrentPhase()) : "outside");
}

Task<int64_t> ResumeFrameAfterDelay(float seconds) {
    co_await Delay(seconds);
    co_return Time::FrameCount();
}

struct DelayCase {
    float seconds;
    int64_t expectedFrame;
};

class DelayAt60Fps : public SchedulerTest, public ::testing::WithParamInterface<DelayCase> {};

// The task starts at frame 0, before any step, so its result equals the number of frames the delay
// took.
TEST_P(DelayAt60Fps, ResumesOnTheFirstFrameThatReachesTheDeadline) {
    const DelayCase c = GetParam();
    Task<int64_t> task = ResumeFrameAfterDelay(c.seconds);
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), c.expectedFrame) << c.seconds << " s";
}

// A delay that falls between frames rounds up: 0.51 s is 30.6 frames, so it resumes on 31. Zero
// still waits for frame 1. As floats, 0.1f and 1.0f / 60.0f lie slightly above the exact values,
// so an exact comparison in double precision would resume one frame late; these rows require 6 and
// 1.
INSTANTIATE_TEST_SUITE_P(Table, DelayAt60Fps,
                         ::testing::Values(DelayCase{0.5f, 30}, DelayCase{0.1f, 6},
                                           DelayCase{1.0f, 60}, DelayCase{0.51f, 31},
                                           DelayCase{1.0f / 60.0f, 1}, DelayCase{0.0f, 1},
                                           DelayCase{2.5f, 150}),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                             // Test names must be unique and may not contain a decimal point,
                             // hence whole milliseconds. Adding 0.5 before the cast rounds to
                             // nearest: 1/60 s is 16.67 ms and becomes "Millis17".
                             return "Millis" + std::to_string(static_cast<int>(
                                                   info.param.seconds * 1000.0f + 0.5f));
                         });

TEST_F(SchedulerTest, DelayCountsFromWhenItIsAwaited) {
    std::optional<Task<int64_t>> task;
    loop.Add(FramePhase::Update, [&] {
        // The handler runs every frame, so this check starts the task just once. The optional
        // stays empty until then, which is why the stepping condition tests it first. Awaited in
        // frame 10, 30 frames of delay end in frame 40.
        if (Frame() == 10) {
            task = ResumeFrameAfterDelay(0.5f);
        }
    });
    ASSERT_TRUE(StepUntil([&] { return task && task->IsCompleted(); }));
    EXPECT_EQ(task->Result(), 40);
}

TEST_F(SchedulerTest, DelayRealtimeFollowsTheRealClockNotGameTime) {
    realStep = 0.1;  // real time runs six times faster than game time here
    Task<std::string> task = []() -> Task<std::string> {
        // Step advances the real clock before running the frame, so frame 5 sees 0.5 s. Measured
        // in game time the same delay would last until frame 30.
        co_await DelayRealtime(0.5f);
        co_return Stamp("real");
    }();
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), "real@5:Coroutines");
}

Task<void> FrameOrder(std::vector<std::string>* log) {
    co_await NextFrame();
    log->push_back(Stamp("next"));
    co_await EndOfFrame();
    log->push_back(Stamp("end"));
    co_await EndOfFrame();  // this frame's end has begun: the next frame's
    log->push_back(Stamp("end again"));
    co_await NextFrame();
    log->push_back(Stamp("next again"));
}

// The coroutine is first awaited outside a frame, so its first NextFrame resumes in frame 1. Its
// second EndOfFrame is awaited while frame 1 is ending and moves to frame 2, which is why frame 2
// has no stamp from the Coroutines phase. The last NextFrame, awaited at the end of frame 2,
// resumes in frame 3.
TEST_F(SchedulerTest, EndOfFrameRunsAfterLateUpdateAndNextFrameInTheNextCoroutinesPhase) {
    std::vector<std::string> log;
    loop.Add(FramePhase::Update, [&] { log.push_back(Stamp("update")); });
    loop.Add(FramePhase::LateUpdate, [&] { log.push_back(Stamp("late")); });
    loop.Add(FramePhase::Render, [&] { log.push_back(Stamp("render")); });
    Task<void> task = FrameOrder(&log);
    Step(3);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "update@1:Update", "next@1:Coroutines", "late@1:LateUpdate", "render@1:Render",
                  "end@1:EndOfFrame", "update@2:Update", "late@2:LateUpdate", "render@2:Render",
                  "end again@2:EndOfFrame", "update@3:Update", "next again@3:Coroutines",
                  "late@3:LateUpdate", "render@3:Render"}));
}

TEST_F(SchedulerTest, WaitsAwaitedDuringAFrameResumeRelativeToThatFrame) {
    std::vector<std::string> log;
    loop.Add(FramePhase::Update, [&] {
        if (Frame() == 4) {
            Forget(
                [](std::vector<std::string>* out) -> Task<void> {
                    // Update comes before Coroutines, yet this wait must skip frame 4's Coroutines
                    // phase and resume in frame 5. The log pointer is a parameter, not a capture,
                    // because parameters are kept in the coroutine frame while the temporary
                    // lambda is gone after this statement.
                    co_await NextFrame();
                    out->push_back(Stamp("next from update"));
                }(&log),
                "Test");
            Forget(
                [](std::vector<std::string>* out) -> Task<void> {
                    co_await EndOfFrame();
                    out->push_back(Stamp("end from update"));
                }(&log),
                "Test");
        }
    });
    Step(6);
    EXPECT_EQ(log, (std::vector<std::string>{"end from update@4:EndOfFrame",
                                             "next from update@5:Coroutines"}));
}

// Writes the frame number only when the wait ends normally, so a caller's initial -1 shows that
// the code after the wait never ran.
Task<void> SetFlagAfterWait(std::function<bool()> predicate, int64_t* resumedFrame) {
    co_await WaitUntil(std::move(predicate));
    *resumedFrame = Time::FrameCount();
}

TEST_F(SchedulerTest, WaitUntilResumesOnTheFirstFrameThePredicateHolds) {
    bool ready = false;
    int checks = 0;
    // Update runs before the Coroutines phase, so the check in frame 7 already sees the new value
    // and no extra frame passes.
    loop.Add(FramePhase::Update, [&] { ready = Frame() >= 7; });
    int64_t resumedFrame = -1;
    Task<void> task = SetFlagAfterWait(
        [&] {
            ++checks;
            return ready;
        },
        &resumedFrame);
    Step(10);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(resumedFrame, 7);
    EXPECT_EQ(checks, 8);  // once when awaited, then in frames 1 to 7

    // A predicate that already holds costs no frame.
    int64_t immediate = -1;
    Task<void> atOnce = SetFlagAfterWait([] { return true; }, &immediate);
    EXPECT_TRUE(atOnce.IsCompleted());
    EXPECT_EQ(immediate, 10);
}

TEST_F(SchedulerTest, WaitUntilWithAThrowingPredicateFailsTheTask) {
    int64_t resumedFrame = -1;
    Task<void> task = SetFlagAfterWait(
        [&] {
            // The first call, at the await in frame 0, returns false and the task suspends. The
            // throw therefore happens during a later check, and must end up in the task rather
            // than escape from the frame being stepped.
            if (Frame() == 3) {
                throw std::runtime_error("predicate broke");
            }
            return false;
        },
        &resumedFrame);
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(Frame(), 3);
    EXPECT_EQ(resumedFrame, -1);
    EXPECT_THROW(task.Result(), std::runtime_error);
}

enum class WaitKind { Delay, DelayRealtime, WaitUntil };
// BeforeAwait cancels before the coroutine starts, BetweenFrames after frame 5 has finished, and
// InUpdate within frame 5, ahead of its Coroutines phase.
enum class CancelAt { BeforeAwait, BetweenFrames, InUpdate };

struct CancelCase {
    WaitKind kind;
    CancelAt when;
};

// Left alone, each kind of wait ends at frame 30 with the default clock step, so a cancellation
// around frame 5 comes well before the deadline. The flag is set only if the wait returns
// normally.
Task<void> WaitThenMark(WaitKind kind, CancellationToken token, bool* ranAfter) {
    switch (kind) {
        case WaitKind::Delay:
            co_await Delay(0.5f, token);
            break;
        case WaitKind::DelayRealtime:
            co_await DelayRealtime(0.5f, token);
            break;
        case WaitKind::WaitUntil:
            co_await WaitUntil([] { return Time::FrameCount() >= 30; }, token);
            break;
    }
    *ranAfter = true;
}

std::string CancelCaseName(const ::testing::TestParamInfo<CancelCase>& info) {
    // Both arrays are indexed by enumerator value, so they must keep the order of WaitKind and
    // CancelAt.
    const char* kinds[] = {"Delay", "DelayRealtime", "WaitUntil"};
    const char* whens[] = {"BeforeAwait", "BetweenFrames", "InUpdate"};
    return std::string(kinds[static_cast<int>(info.param.kind)]) +
           whens[static_cast<int>(info.param.when)];
}

class CancelledWait : public SchedulerTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledWait, NeverResumesTheCodeAfterItAndEndsWithOperationCanceled) {
    const CancelCase c = GetParam();
    CancellationTokenSource source;
    bool ranAfter = false;
    int64_t canceledInFrame = -1;
    if (c.when == CancelAt::BeforeAwait) {
        source.Cancel();
    }
    if (c.when == CancelAt::InUpdate) {
        loop.Add(FramePhase::Update, [&] {
            if (Frame() == 5) {
                source.Cancel();
                canceledInFrame = Frame();
            }
        });
    }
    Task<void> task = WaitThenMark(c.kind, source.Token(), &ranAfter);
    if (c.when == CancelAt::BeforeAwait) {
        EXPECT_TRUE(task.IsCompleted()) << "a token cancelled before the await ends it at once";
    }
    if (c.when == CancelAt::BetweenFrames) {
        Step(5);
        EXPECT_FALSE(task.IsCompleted());
        source.Cancel();
        canceledInFrame = Frame() + 1;  // takes effect in the next Coroutines phase
    }
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    // Still -1 when the token was cancelled before the await, where no frame is involved.
    // Otherwise the task must end in frame 6 for BetweenFrames and in frame 5 for InUpdate.
    if (canceledInFrame >= 0) {
        EXPECT_EQ(Frame(), canceledInFrame);
    }
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_THROW(task.Result(), OperationCanceledException);
    Step(60);  // well past the deadline: still nothing
    EXPECT_FALSE(ranAfter);
    EXPECT_EQ(scheduler.PendingWaitCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CancelledWait,
    ::testing::Values(CancelCase{WaitKind::Delay, CancelAt::BeforeAwait},
                      CancelCase{WaitKind::Delay, CancelAt::BetweenFrames},
                      CancelCase{WaitKind::Delay, CancelAt::InUpdate},
                      CancelCase{WaitKind::DelayRealtime, CancelAt::BeforeAwait},
                      CancelCase{WaitKind::DelayRealtime, CancelAt::BetweenFrames},
                      CancelCase{WaitKind::WaitUntil, CancelAt::BeforeAwait},
                      CancelCase{WaitKind::WaitUntil, CancelAt::InUpdate}),
    CancelCaseName);

TEST_F(SchedulerTest, AnUncancelledTokenLetsTheDelayFinish) {
    CancellationTokenSource source;
    bool ranAfter = false;
    Task<void> task = WaitThenMark(WaitKind::Delay, source.Token(), &ranAfter);
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(Frame(), 30);
    EXPECT_TRUE(ranAfter);
    source.Cancel();  // too late to matter
    EXPECT_FALSE(task.IsFaulted());
}

TEST(SchedulerShutdown, WaitingCoroutinesUnwindWithCancellation) {
    FrameLoop loop;
    MainThreadQueue queue;
    // The optional lets the test destroy the scheduler midway, while the loop, the queue and the
    // suspended task are still alive.
    std::optional<Scheduler> scheduler(std::in_place, loop, queue);
    EXPECT_EQ(&Scheduler::Current(), &*scheduler);
    bool ranAfter = false;
    bool cleanedUp = false;
    Task<void> task = [](bool* after, bool* cleanup) -> Task<void> {
        // Its destructor runs however the body is left. The flag set together with ranAfter still
        // false shows that the coroutine was unwound at its await, not run to the end.
        struct Cleanup {
            bool* flag;
            ~Cleanup() { *flag = true; }
        } guard{cleanup};
        co_await Delay(100.0f);
        *after = true;
    }(&ranAfter, &cleanedUp);
    Task<void> endOfFrame = []() -> Task<void> { co_await EndOfFrame(); }();
    loop.RunFrame(1.0 / 60.0);
    EXPECT_TRUE(endOfFrame.IsCompleted());
    // One frame completes the EndOfFrame task, so the 100 s delay is the wait left for the
    // shutdown to cancel.
    EXPECT_EQ(scheduler->PendingWaitCount(), 1u);
    scheduler.reset();
    EXPECT_EQ(Scheduler::TryCurrent(), nullptr);
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_TRUE(cleanedUp);
    EXPECT_FALSE(ranAfter);
}

}  // namespace
}  // namespace engine
