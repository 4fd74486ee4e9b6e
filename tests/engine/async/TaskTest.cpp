/*
 * Checks what a Task promises its caller: the body starts at the call, the outcome is stored in
 * the task, and awaiting it or calling Result hands over the value or rethrows the exception.
 * Small coroutines that finish or fail after a chosen number of frames serve as building blocks;
 * the tests nest, drop or gather them and step frames until they end. The contract tests at the
 * end expect the process to abort on misuse, and so do without the shared fixture.
 */
#include "AsyncTestRuntime.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Task.h"
#include "engine/async/WhenAll.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

using TaskTest = testing::AsyncTest;

// Called between frames at frame F, it completes in frame F + frames. With zero frames it never
// suspends and is complete when the call returns.
Task<int> ValueAfterFrames(int frames, int value) {
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame();
    }
    co_return value;
}

// The message is taken by value so that the coroutine frame owns it across the suspensions.
Task<void> FailAfterFrames(int frames, std::string message) {
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame();
    }
    throw std::runtime_error(message);
}

Task<void> Record(std::vector<std::string>* log) {
    log->push_back("body start");
    co_await NextFrame();
    log->push_back("after first wait");
}

TEST_F(TaskTest, CallingATaskRunsItsBodyUpToTheFirstSuspension) {
    std::vector<std::string> log;
    Task<void> task = Record(&log);
    log.push_back("caller");
    EXPECT_EQ(log, (std::vector<std::string>{"body start", "caller"}));
    EXPECT_FALSE(task.IsCompleted());
    Step();
    EXPECT_EQ(log.back(), "after first wait");
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.IsFaulted());
}

TEST_F(TaskTest, BodyWithoutSuspensionCompletesBeforeTheCallReturns) {
    Task<int> task = []() -> Task<int> { co_return 5; }();
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 5);

    Task<void> failed = []() -> Task<void> {
        // The co_return after this line is never reached but makes the lambda a coroutine, so the
        // exception is stored in the task instead of thrown at the caller.
        throw std::logic_error("at once");
        co_return;
    }();
    ASSERT_TRUE(failed.IsCompleted());
    EXPECT_TRUE(failed.IsFaulted());
    EXPECT_FALSE(failed.IsCanceled());
    EXPECT_THROW(failed.Result(), std::logic_error);
    EXPECT_NE(failed.Exception(), nullptr);
}

Task<int> SumOfLaterValues(std::vector<int64_t>* resumedFrames) {
    const int a = co_await ValueAfterFrames(3, 10);
    resumedFrames->push_back(Time::FrameCount());
    // Starts in frame 3, during the Coroutines phase, so its two waits end in frames 4 and 5.
    Task<int> pending = ValueAfterFrames(2, 20);
    const int b = co_await pending;  // awaiting an lvalue copies the result
    resumedFrames->push_back(Time::FrameCount());
    // Adds 10 + 20 + 20 = 50; the last 20 is there only because awaiting the named task left its
    // result in place.
    co_return a + b + pending.Result();
}

TEST_F(TaskTest, AwaitingATaskThatCompletesLaterGivesItsResultWhenItCompletes) {
    std::vector<int64_t> resumedFrames;
    Task<int> task = SumOfLaterValues(&resumedFrames);
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), 50);
    EXPECT_EQ(resumedFrames, (std::vector<int64_t>{3, 5}));
}

Task<std::string> CatchInner(std::string message) {
    try {
        co_await FailAfterFrames(2, message);
    } catch (const std::runtime_error& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "not thrown";
}

TEST_F(TaskTest, AwaitingAFailedTaskRethrowsItsException) {
    Task<std::string> task = CatchInner("inner failure");
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), "caught inner failure");
}

// The counter must outlive the coroutine, which keeps writing to it even after its handle is gone.
Task<void> CountFrames(int frames, int* counter) {
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame();
        ++*counter;
    }
}

TEST_F(TaskTest, DroppingTheHandleDoesNotStopTheCoroutine) {
    int counter = 0;
    { Task<void> dropped = CountFrames(5, &counter); }
    // Five frames finish the dropped coroutine, and five more show that it neither counts on nor
    // leaves a wait behind.
    Step(10);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(scheduler.PendingWaitCount(), 0u);
}

TEST_F(TaskTest, ReadyMadeTasks) {
    Task<std::string> value = Task<std::string>::FromResult("ready");
    EXPECT_TRUE(value.IsCompleted());
    EXPECT_EQ(value.Result(), "ready");

    Task<void> done = Task<void>::CompletedTask();
    EXPECT_TRUE(done.IsCompleted());
    EXPECT_FALSE(done.IsFaulted());

    // The exception's type decides the state: a stored OperationCanceledException makes the task
    // canceled.
    Task<int> failed =
        Task<int>::FromException(std::make_exception_ptr(OperationCanceledException()));
    EXPECT_TRUE(failed.IsCanceled());
    EXPECT_THROW((void)failed.Result(), OperationCanceledException);

    // Awaiting a completed task continues without suspending.
    Task<int> chained = [](Task<int> ready) -> Task<int> {
        // co_await binds tighter than +, so this adds 1 to the awaited 41.
        co_return co_await std::move(ready) + 1;
    }(Task<int>::FromResult(41));
    ASSERT_TRUE(chained.IsCompleted());
    EXPECT_EQ(chained.Result(), 42);
}

TEST_F(TaskTest, MoveOnlyResultsMoveOutOfAnAwaitedRvalue) {
    auto make = []() -> Task<std::unique_ptr<int>> {
        co_await NextFrame();
        co_return std::make_unique<int>(9);
    };
    Task<int> task = [](decltype(make) factory) -> Task<int> {
        // A unique_ptr cannot be copied, so awaiting the temporary task has to move the result
        // out, unlike awaiting a named task.
        std::unique_ptr<int> p = co_await factory();
        co_return *p;
    }(make);
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), 9);
}

// The tasks are already running when they are gathered, so their waits overlap: counts of 2, 6 and
// 4 finish by frame 6, not 12, while the counter reaches their sum of 12.
TEST_F(TaskTest, WhenAllCompletesAfterTheLastTaskAndRethrowsTheFirstFailure) {
    std::vector<Task<void>> tasks;
    int counter = 0;
    tasks.push_back(CountFrames(2, &counter));
    tasks.push_back(CountFrames(6, &counter));
    tasks.push_back(CountFrames(4, &counter));
    Task<void> all = WhenAll(std::move(tasks));
    ASSERT_TRUE(StepUntil([&] { return all.IsCompleted(); }));
    EXPECT_EQ(Frame(), 6);
    EXPECT_EQ(counter, 12);
    EXPECT_FALSE(all.IsFaulted());

    std::vector<Task<void>> failing;
    // Fails later than its neighbour but stands first in the vector, and vector order decides
    // which exception is rethrown.
    failing.push_back(FailAfterFrames(3, "second"));
    failing.push_back(FailAfterFrames(1, "first in time"));
    failing.push_back(CountFrames(5, &counter));
    Task<void> failed = WhenAll(std::move(failing));
    const int64_t start = Frame();
    ASSERT_TRUE(StepUntil([&] { return failed.IsCompleted(); }));
    EXPECT_EQ(Frame() - start, 5);  // waits for every task, even after a failure
    try {
        failed.Result();
        FAIL() << "expected the first failure in vector order";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "second");
    }

    // The second value is ready a frame earlier, yet the results keep the order of the tasks.
    std::vector<Task<int>> values;
    values.push_back(ValueAfterFrames(2, 1));
    values.push_back(ValueAfterFrames(1, 2));
    Task<std::vector<int>> gathered = WhenAll(std::move(values));
    ASSERT_TRUE(StepUntil([&] { return gathered.IsCompleted(); }));
    EXPECT_EQ(gathered.Result(), (std::vector<int>{1, 2}));
}

TEST(TaskContract, ResultOfARunningTaskAborts) {
    // The threadsafe style runs the statement in a freshly started test process, so the abort ends
    // only that child. The loop, queue and scheduler are built inside the statement for the same
    // reason.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            FrameLoop loop;
            MainThreadQueue queue;
            Scheduler scheduler(loop, queue);
            Task<int> running = ValueAfterFrames(1, 1);
            (void)running.Result();
        },
        "Result called before the task completed");
}

TEST(TaskContract, AwaitingAFrameWaitWithoutASchedulerAbortsWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs at the call and reaches NextFrame at once, so no stepping is needed. A fixture
    // would create a scheduler and defeat the check.
    EXPECT_DEATH({ (void)ValueAfterFrames(1, 1); }, "no engine::Scheduler exists");
}

}  // namespace
}  // namespace engine
