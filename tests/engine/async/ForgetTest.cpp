/*
 * Checks how a task whose handle nobody keeps reports its end: an escaping exception becomes an
 * Error log line led by the tag given to Forget, while cancellation and success report no error.
 * Each test opens its log capture before starting a task, because a coroutine body runs as soon as
 * it is called and may fail before Forget receives the task. Frames are then stepped by hand.
 */
#include "AsyncTestRuntime.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/async/Task.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace engine {
namespace {

using ForgetTest = testing::AsyncTest;

Task<void> FailOnFrame(int64_t frame, std::string message) {
    co_await WaitUntil([frame] { return Time::FrameCount() >= frame; });
    throw std::runtime_error(message);
}

// Ends by itself on the 20th resume, so further frames leave the counter at 20.
Task<void> Tick(int* counter) {
    for (;;) {
        co_await NextFrame();
        ++*counter;
        if (*counter == 20) {
            co_return;
        }
    }
}

TEST_F(ForgetTest, AnEscapingExceptionIsLoggedWithTheOwnersTagAndTheLoopGoesOn) {
    ScopedLogCapture capture;
    int ticks = 0;
    Forget(Tick(&ticks), "Ticker");
    Forget(FailOnFrame(5, "upload refused"), "PublishController");
    Step(4);
    EXPECT_FALSE(capture.Contains("upload refused")) << "logged when it fails, not before";
    Step(16);
    EXPECT_EQ(Frame(), 20);
    EXPECT_EQ(ticks, 20);  // the other task kept resuming after the failure
    EXPECT_EQ(capture.Sink().Count("upload refused"), 1u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[PublishController] upload refused"));
    EXPECT_FALSE(capture.Contains("[Ticker]"));
}

TEST_F(ForgetTest, AFailureBeforeTheFirstSuspensionIsLoggedAtOnce) {
    ScopedLogCapture capture;
    Forget(
        []() -> Task<int> {
            // The unreachable co_return makes this lambda a coroutine. Without it the exception
            // would leave the call directly instead of being stored in the task.
            throw std::invalid_argument("bad record");
            co_return 0;
        }(),
        "RecordLoader");
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[RecordLoader] bad record"));
}

TEST_F(ForgetTest, CancellationIsNotReportedAsAnError) {
    ScopedLogCapture capture;
    CancellationTokenSource source;
    Forget(
        [](CancellationToken token) -> Task<void> { co_await Delay(1.0f, token); }(source.Token()),
        "Popup");
    Step(2);
    // Two frames into a 60-frame delay the wait is still pending; the next frames let the
    // scheduler drop it.
    source.Cancel();
    Step(2);
    EXPECT_EQ(scheduler.PendingWaitCount(), 0u);
    for (const auto& line : capture.Sink().Lines()) {
        EXPECT_NE(line.level, LogLevel::Error) << line.text;
        EXPECT_NE(line.level, LogLevel::Warning) << line.text;
    }
}

TEST_F(ForgetTest, ASuccessfulTaskLogsNothing) {
    ScopedLogCapture capture;
    int ticks = 0;
    Forget(Tick(&ticks), "Ticker");
    Step(25);
    EXPECT_EQ(ticks, 20);
    EXPECT_TRUE(capture.Texts().empty());
}

}  // namespace
}  // namespace engine
