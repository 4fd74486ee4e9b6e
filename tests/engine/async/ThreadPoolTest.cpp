/*
 * Checks the pool from the outside, through results its callers can count. ParallelFor cuts the
 * indexes from 0 to count into half-open ranges and returns once each one has been visited, while
 * Submit hands over single jobs that are finished by the time the pool is destroyed. The bodies
 * may run on several threads at once, so they record what they saw in atomics, and the test thread
 * asserts on them after the call or the destructor has returned.
 */
#include "engine/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct CoverCase {
    int workers;
    int count;
    int minChunk;
};

class ParallelForCover : public ::testing::TestWithParam<CoverCase> {};

TEST_P(ParallelForCover, VisitsEveryIndexExactlyOnce) {
    const CoverCase c = GetParam();
    ThreadPool pool(c.workers);
    // One counter per index, each starting at zero because make_unique value-initialises the
    // array. The max keeps the array non-empty for the case with a count of 0.
    auto hits = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(std::max(c.count, 1)));
    std::atomic<int> badRanges{0};
    pool.ParallelFor(
        c.count,
        [&](int begin, int end) {
            // An empty range counts as bad too, so with a count of 0 the body must not be called
            // at all. Returning here keeps a wrong range from indexing outside hits.
            if (begin < 0 || end > c.count || begin >= end) {
                badRanges.fetch_add(1);
                return;
            }
            // Every chunk but the last honours the minimum size.
            if (end != c.count && end - begin < c.minChunk) {
                badRanges.fetch_add(1);
            }
            for (int i = begin; i < end; ++i) {
                hits[static_cast<size_t>(i)].fetch_add(1);
            }
        },
        c.minChunk);
    EXPECT_EQ(badRanges.load(), 0);
    for (int i = 0; i < c.count; ++i) {
        ASSERT_EQ(hits[static_cast<size_t>(i)].load(), 1) << "index " << i;
    }
}

// With a count of 100 and a minimum of 1000, a chunk that ends before 100 would be too short, so
// only one chunk covering 0 to 100 passes.
INSTANTIATE_TEST_SUITE_P(Table, ParallelForCover,
                         ::testing::Values(CoverCase{4, 0, 1}, CoverCase{4, 1, 1},
                                           CoverCase{4, 7, 1}, CoverCase{4, 7, 3},
                                           CoverCase{4, 100, 1}, CoverCase{4, 100, 7},
                                           CoverCase{4, 100, 1000}, CoverCase{3, 1009, 16},
                                           CoverCase{8, 100000, 64}, CoverCase{1, 1, 1},
                                           CoverCase{1, 513, 1}, CoverCase{1, 513, 50}),
                         [](const ::testing::TestParamInfo<CoverCase>& info) {
                             const CoverCase& c = info.param;
                             return "Workers" + std::to_string(c.workers) + "Count" +
                                    std::to_string(c.count) + "MinChunk" +
                                    std::to_string(c.minChunk);
                         });

TEST(ThreadPool, OneWorkerPoolRunsJobsAndParallelFor) {
    ThreadPool pool(1);
    EXPECT_EQ(pool.WorkerCount(), 1);
    std::atomic<int> sum{0};
    pool.ParallelFor(1000, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            sum.fetch_add(i);
        }
    });
    EXPECT_EQ(sum.load(), 999 * 1000 / 2);
}

TEST(ThreadPool, DefaultHasAtLeastOneWorker) {
    ThreadPool pool;
    EXPECT_GE(pool.WorkerCount(), 1);
    EXPECT_GE(ThreadPool::Shared().WorkerCount(), 1);
    EXPECT_EQ(&ThreadPool::Shared(), &ThreadPool::Shared());
}

// Index 42 lies in exactly one chunk however the range is cut, so one chunk throws, on whichever
// thread runs it, and the exception has to reach the caller.
TEST(ThreadPool, ParallelForRethrowsAChunkException) {
    for (int workers : {1, 4}) {
        ThreadPool pool(workers);
        EXPECT_THROW(pool.ParallelFor(
                         100,
                         [](int begin, int end) {
                             if (begin <= 42 && 42 < end) {
                                 throw std::runtime_error("chunk failed");
                             }
                         },
                         5),
                     std::runtime_error)
            << workers << " workers";
        // The pool stays usable afterwards.
        std::atomic<int> ran{0};
        pool.ParallelFor(10, [&](int begin, int end) { ran.fetch_add(end - begin); });
        EXPECT_EQ(ran.load(), 10);
    }
}

// The counters are declared outside the inner scope because the jobs refer to them until the
// pool's destructor has run all 50.
TEST(ThreadPool, SubmittedJobsRunOnWorkerThreadsAndFinishBeforeDestruction) {
    std::atomic<int> ran{0};
    std::atomic<int> onCaller{0};
    const auto caller = std::this_thread::get_id();
    {
        ThreadPool pool(3);
        for (int i = 0; i < 50; ++i) {
            pool.Submit([&] {
                if (std::this_thread::get_id() == caller) {
                    onCaller.fetch_add(1);
                }
                ran.fetch_add(1);
            });
        }
    }
    EXPECT_EQ(ran.load(), 50);
    EXPECT_EQ(onCaller.load(), 0);
}

// Both workers may be inside an outer chunk when the inner calls start, so an inner call must make
// progress without waiting for a free worker. The 8 outer indexes add 100 each, which gives 800.
TEST(ThreadPool, NestedParallelForFromAWorkerCompletes) {
    ThreadPool pool(2);
    std::atomic<int> total{0};
    pool.ParallelFor(
        8,
        [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                pool.ParallelFor(100, [&](int b, int e) { total.fetch_add(e - b); });
            }
        },
        1);
    EXPECT_EQ(total.load(), 800);
}

}  // namespace
}  // namespace engine
