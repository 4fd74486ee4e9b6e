/*
 * Follows work from the main thread to worker threads and back. A coroutine awaits RunOnWorker,
 * the callable runs on a pool, and the result or exception comes back at the await on the main
 * thread while the test steps frames. The fixture tests start a task, step until it has completed
 * and only then read what it recorded. The MainThreadQueue tests leave out coroutines and call
 * Drain by hand, and the shutdown test builds its own loop, queue and scheduler so that it can
 * destroy them under a running job.
 */
#include "AsyncTestRuntime.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/async/MainThreadQueue.h"
#include "engine/async/Task.h"
#include "engine/async/ThreadPool.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

using WorkerTest = testing::AsyncTest;

struct ThreadIds {
    std::thread::id worker;
    std::thread::id resumed;
};

// The worker writes one field before the coroutine resumes and writes the other, so the two
// threads never write at the same time. The caller keeps ids alive until the task has completed.
Task<int> ComputeOnWorker(ThreadIds* ids) {
    const int value = co_await RunOnWorker([ids] {
        ids->worker = std::this_thread::get_id();
        return 6 * 7;
    });
    ids->resumed = std::this_thread::get_id();
    co_return value;
}

TEST_F(WorkerTest, RunOnWorkerRunsOffTheMainThreadAndDeliversTheResultOnIt) {
    ThreadIds ids;
    Task<int> task = ComputeOnWorker(&ids);
    ASSERT_TRUE(StepUntilWorkersDone([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), 42);
    EXPECT_NE(ids.worker, std::this_thread::get_id());
    // A default id stands for no thread. The inequality above would also hold if the job had never
    // stored its id, so this line rules that out.
    EXPECT_EQ(ids.worker == std::thread::id(), false);
    EXPECT_EQ(ids.resumed, std::this_thread::get_id());
    EXPECT_EQ(ids.resumed, queue.MainThreadId());
}

// The job's exception has to come out of the co_await for the catch to see it. If it did not, the
// text after the try block would be the result and the comparison in the test would fail.
Task<std::string> CatchWorkerFailure(std::thread::id* caughtOn) {
    try {
        co_await RunOnWorker([]() -> void { throw std::runtime_error("decoder failed"); });
    } catch (const std::runtime_error& e) {
        *caughtOn = std::this_thread::get_id();
        co_return e.what();
    }
    co_return "no exception";
}

TEST_F(WorkerTest, AnExceptionOnTheWorkerSurfacesAtTheAwaitOnTheMainThread) {
    std::thread::id caughtOn;
    Task<std::string> task = CatchWorkerFailure(&caughtOn);
    ASSERT_TRUE(StepUntilWorkersDone([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), "decoder failed");
    EXPECT_EQ(caughtOn, std::this_thread::get_id());
}

TEST_F(WorkerTest, RunOnWorkerUsesTheGivenPoolAndResumesInTheInputPhase) {
    ThreadPool pool(1);
    // The pool is passed as a parameter, which is kept in the coroutine's frame. A capture would
    // belong to the temporary lambda, which is gone at the end of this statement while the
    // coroutine is still suspended. The unique_ptr result also shows that a value that cannot be
    // copied gets through.
    Task<FramePhase> task = [](ThreadPool* p) -> Task<FramePhase> {
        auto text = co_await RunOnWorker(*p, [] { return std::make_unique<std::string>("moved"); });
        if (*text != "moved") {
            throw std::logic_error("wrong result");
        }
        co_return FrameLoop::Current()->CurrentPhase();
    }(&pool);
    ASSERT_TRUE(StepUntilWorkersDone([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), FramePhase::Input);  // the main-thread queue drains there
}

// The fields are atomic because the coroutine writes the first on a worker and the others on the
// main thread. The test waits for done, which is therefore set last, after the values it
// announces.
struct SwitchReport {
    std::atomic<bool> startedOffMain{false};
    std::atomic<bool> landedOnMain{false};
    std::atomic<int> landedPhase{-1};
    std::atomic<bool> done{false};
};

// The part before the co_await runs on whichever thread calls the function, so the caller decides
// whether a hop is needed.
Task<void> HopToMain(SwitchReport* report, std::thread::id mainThread) {
    report->startedOffMain = std::this_thread::get_id() != mainThread;
    co_await SwitchToMainThread();
    report->landedOnMain = std::this_thread::get_id() == mainThread;
    report->landedPhase = static_cast<int>(FrameLoop::Current()->CurrentPhase());
    report->done = true;
}

TEST_F(WorkerTest, SwitchToMainThreadFromAWorkerLandsOnTheMainThread) {
    SwitchReport report;
    const std::thread::id mainThread = std::this_thread::get_id();
    // The coroutine is created inside the job so that it starts on a worker. Forget takes the task
    // because nothing in the job waits for it, and report stays alive because the test steps until
    // done is set.
    ThreadPool::Shared().Submit(
        [&report, mainThread] { Forget(HopToMain(&report, mainThread), "WorkerTest"); });
    ASSERT_TRUE(StepUntilWorkersDone([&] { return report.done.load(); }));
    EXPECT_TRUE(report.startedOffMain);
    EXPECT_TRUE(report.landedOnMain);
    EXPECT_EQ(report.landedPhase, static_cast<int>(FramePhase::Input));
}

// No frame is stepped here: the task must already be complete when the call returns, so the await
// did not go through a later drain.
TEST_F(WorkerTest, SwitchToMainThreadOnTheMainThreadContinuesAtOnce) {
    SwitchReport report;
    Task<void> task = HopToMain(&report, std::this_thread::get_id());
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_TRUE(report.landedOnMain);
}

TEST_F(WorkerTest, ManyWorkerResultsAllArriveOnTheMainThread) {
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 64; ++i) {
        // The number and the thread id are parameters, so each coroutine keeps its own copies
        // after the lambda is gone. The loop below compares by task index, so the jobs may finish
        // in any order.
        tasks.push_back([](int n, std::thread::id mainThread) -> Task<int> {
            const int squared = co_await RunOnWorker([n] { return n * n; });
            if (std::this_thread::get_id() != mainThread) {
                throw std::logic_error("resumed off the main thread");
            }
            co_return squared;
        }(i, std::this_thread::get_id()));
    }
    ASSERT_TRUE(StepUntilWorkersDone([&] {
        for (const auto& t : tasks) {
            if (!t.IsCompleted()) {
                return false;
            }
        }
        return true;
    }));
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(tasks[static_cast<size_t>(i)].Result(), i * i);
    }
}

// The first Drain runs the two items that were waiting when it began and returns 2, though the
// first of them posts a third. That one stays pending and the second Drain returns 1, so an item
// that keeps posting cannot hold a drain forever.
TEST(MainThreadQueue, ItemsPostedWhileDrainingWaitForTheNextDrain) {
    MainThreadQueue queue;
    std::vector<std::string> ran;
    queue.Post([&] {
        ran.push_back("first");
        queue.Post([&] { ran.push_back("posted during drain"); });
    });
    queue.Post([&] { ran.push_back("second"); });
    EXPECT_EQ(queue.Drain(), 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(queue.PendingCount(), 1u);
    EXPECT_EQ(queue.Drain(), 1);
    EXPECT_EQ(ran.back(), "posted during drain");
}

TEST(MainThreadQueue, PostsFromManyThreadsAllRunOnTheMainThreadInPostingOrderPerThread) {
    MainThreadQueue queue;
    EXPECT_EQ(MainThreadQueue::Current(), &queue);
    EXPECT_TRUE(queue.IsMainThread());
    constexpr int Threads = 4;
    constexpr int PerThread = 500;
    // The lists need no lock, because the posting threads only queue the items and the items that
    // append run inside Drain. Each thread has its own list, since no order is promised between
    // threads.
    std::vector<std::vector<int>> seen(Threads);
    std::atomic<int> offMain{0};
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                if (queue.IsMainThread()) {
                    // Adding 1000 tells a posting thread wrongly taken for the main thread apart
                    // from items run off it, which add 1 each.
                    offMain.fetch_add(1000);
                }
                for (int i = 0; i < PerThread; ++i) {
                    queue.Post([&, t, i] {
                        if (!queue.IsMainThread()) {
                            offMain.fetch_add(1);
                        }
                        seen[static_cast<size_t>(t)].push_back(i);
                    });
                }
            });
        }
        // All threads are joined before the drain, so the single Drain finds all 2000 items
        // already queued.
        for (auto& thread : threads) {
            thread.join();
        }
    }
    queue.Drain();
    EXPECT_EQ(offMain.load(), 0);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), static_cast<size_t>(PerThread));
        for (int i = 0; i < PerThread; ++i) {
            EXPECT_EQ(list[static_cast<size_t>(i)], i);
        }
    }
}

// The failing item counts as run, so Drain returns 2 although only one item raised the counter.
TEST(MainThreadQueue, AFailingItemIsLoggedAndTheRestStillRun) {
    ScopedLogCapture capture;
    MainThreadQueue queue;
    int ran = 0;
    queue.Post([] { throw std::runtime_error("bad item"); });
    queue.Post([&] { ++ran; });
    EXPECT_EQ(queue.Drain(), 2);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "bad item"));
}

// The use count shows what becomes of the closures. Each posted one holds a copy of counter, so a
// count of 1 at the end means that the run, the undrained and the refused closure have all been
// destroyed.
TEST(MainThreadQueue, ASenderOutlivingTheQueueDropsItsItems) {
    MainThreadQueue::Sender sender;
    auto counter = std::make_shared<int>(0);
    {
        MainThreadQueue queue;
        sender = queue.GetSender();
        EXPECT_TRUE(sender.Post([counter] { ++*counter; }));
        queue.Drain();
        EXPECT_TRUE(sender.Post([counter] { ++*counter; }));  // never drained
    }
    EXPECT_FALSE(sender.Post([counter] { ++*counter; }));
    EXPECT_EQ(*counter, 1);
    EXPECT_EQ(counter.use_count(), 1);  // dropped items released what they held
}

Task<int> WaitForWorker(ThreadPool& pool, std::atomic<bool>& started, std::atomic<bool>& release,
                        bool& resumedAfter) {
    // The job refers to the two atomics of the test and to nothing in the coroutine's frame, which
    // may end while the job is still spinning.
    const int value = co_await RunOnWorker(pool, [&started, &release] {
        started = true;
        while (!release) {
            std::this_thread::yield();
        }
        return 1;
    });
    resumedAfter = true;  // must not run: the runtime went away meanwhile
    co_return value;
}

// Job i may finish only after job i + 1 has: the workers finish in the reverse of the order
// the jobs started.
Task<void> FinishInReverse(ThreadPool& pool, int index, std::vector<std::atomic<bool>>& finished,
                           std::vector<int>& resumedOrder, std::vector<int64_t>& resumedFrame) {
    co_await RunOnWorker(pool, [&finished, index] {
        const size_t next = static_cast<size_t>(index) + 1;
        // With four jobs, job 3 looks for index 4, which is past the end, and finishes at once;
        // then 2, 1 and 0 follow.
        while (next < finished.size() && !finished[next]) {
            std::this_thread::yield();
        }
        finished[static_cast<size_t>(index)] = true;
    });
    // This runs after the await, back on the main thread, so the plain vectors shared by the jobs
    // need no lock.
    resumedOrder.push_back(index);
    resumedFrame.push_back(Time::FrameCount());
}

TEST_F(WorkerTest, InLockstepEveryResultArrivesAtTheNextFrameInTheOrderTheJobsStarted) {
    constexpr int Jobs = 4;
    // Each job needs a worker of its own. With fewer, the early jobs would hold all the workers
    // while waiting for a later one that could never start.
    ThreadPool pool(Jobs);
    // Lockstep is switched on before the first job starts. The single Step below must then bring
    // all four results, in starting order 0 to 3 although the jobs finish as 3 to 0.
    scheduler.SetWorkersInLockstep(true);
    // The vector gets its full size here because atomics can be neither copied nor moved, so it
    // could not grow later.
    std::vector<std::atomic<bool>> finished(Jobs);
    std::vector<int> order;
    std::vector<int64_t> frames;
    std::vector<Task<void>> tasks;
    for (int i = 0; i < Jobs; ++i) {
        tasks.push_back(FinishInReverse(pool, i, finished, order, frames));
    }
    const int64_t started = Frame();
    Step();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(frames, std::vector<int64_t>(Jobs, started + 1));
    for (const Task<void>& task : tasks) {
        EXPECT_TRUE(task.IsCompleted());
    }
}

// The parameter chooses whether workers run in lockstep, as shutdown has to end the task in both
// modes.
class WorkerShutdownTest : public ::testing::TestWithParam<bool> {};

TEST_P(WorkerShutdownTest, AWorkerStillRunningAtShutdownEndsItsTaskAsCancelledWithoutLeaking) {
    ThreadPool pool(1);
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    bool resumedAfter = false;
    // The task is declared outside the inner scope to outlive the scheduler, but filled inside it,
    // once the runtime it awaits on exists.
    std::optional<Task<int>> task;
    std::thread releaser;
    {
        FrameLoop loop;
        MainThreadQueue queue;
        Scheduler scheduler(loop, queue);
        scheduler.SetWorkersInLockstep(GetParam());
        task.emplace(WaitForWorker(pool, started, release, resumedAfter));
        // Waiting for started makes sure the job is already running when the scope ends, not
        // merely queued in the pool.
        while (!started) {
            std::this_thread::yield();
        }
        // The worker finishes while the scheduler is being torn down.
        releaser = std::thread([&release] { release = true; });
    }
    releaser.join();
    ASSERT_TRUE(task->IsCompleted());
    EXPECT_FALSE(resumedAfter);
    EXPECT_THROW(std::rethrow_exception(task->Exception()), OperationCanceledException);
}

INSTANTIATE_TEST_SUITE_P(QueuedAndLockstep, WorkerShutdownTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Lockstep" : "Queued";
                         });

}  // namespace
}  // namespace engine
