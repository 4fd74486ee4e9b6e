/*
 * Runs queued jobs on a fixed set of threads and splits index ranges across them. Submit,
 * WorkerMain and the destructor share the job queue and the stop flag under one mutex, with a
 * condition variable to wake sleepers. ParallelFor is built on Submit: its helper jobs and the
 * calling thread claim chunks from a shared counter, then the caller waits until every chunk is
 * accounted for.
 */
#include "engine/async/ThreadPool.h"

#include "engine/base/log.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace engine {

namespace {

const Logger& PoolLog() {
    static const Logger logger("ThreadPool");
    return logger;
}

// State of one ParallelFor call, shared with the helper jobs: a helper that starts after every
// chunk was claimed only touches this, never the caller's body.
struct ParallelForState {
    const std::function<void(int, int)>* body = nullptr;
    int count = 0;
    int chunkSize = 1;
    int chunkCount = 0;
    std::atomic<int> nextChunk{0};
    std::atomic<bool> failed{false};

    std::mutex mutex;
    std::condition_variable done;
    int finishedChunks = 0;    // guarded by mutex
    std::exception_ptr error;  // guarded by mutex; the first failure

    // Claims and runs chunks until none is left.
    void Work() {
        for (;;) {
            // Each index goes to exactly one thread, and relaxed order is enough: the other fields
            // were set before Submit, whose mutex publishes them to the workers.
            const int chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunkCount) {
                return;
            }
            std::exception_ptr chunkError;
            if (!failed.load(std::memory_order_relaxed)) {
                const int begin = chunk * chunkSize;
                const int end = std::min(count, begin + chunkSize);
                try {
                    (*body)(begin, end);
                } catch (...) {
                    chunkError = std::current_exception();
                    failed.store(true, std::memory_order_relaxed);
                }
            }
            // A chunk skipped after a failure is counted as well, otherwise the caller would wait
            // forever. The lock also makes what the chunk wrote visible to the caller once its
            // wait ends.
            std::lock_guard lock(mutex);
            if (chunkError && !error) {
                error = chunkError;
            }
            if (++finishedChunks == chunkCount) {
                done.notify_all();
            }
        }
    }
};

}  // namespace

ThreadPool::ThreadPool(int workerCount) {
    if (workerCount <= 0) {
        workerCount = static_cast<int>(std::thread::hardware_concurrency());
    }
    // hardware_concurrency may return 0 when the count is unknown.
    workerCount = std::max(1, workerCount);
    _workers.reserve(static_cast<size_t>(workerCount));
    for (int i = 0; i < workerCount; ++i) {
        _workers.emplace_back([this] { WorkerMain(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        // Set under the mutex so that a worker between testing the condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (auto& worker : _workers) {
        worker.join();
    }
}

ThreadPool& ThreadPool::Shared() {
    static ThreadPool pool;
    return pool;
}

void ThreadPool::Submit(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

void ThreadPool::WorkerMain() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) {
                return;  // stopping, and everything queued has run
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // The lock is released by now, so a job may itself call Submit. An exception leaving the
        // thread function would terminate the process.
        try {
            job();
        } catch (const std::exception& e) {
            PoolLog().Error("A job failed: {}", e.what());
        } catch (...) {
            PoolLog().Error("A job failed with an unknown exception");
        }
    }
}

void ThreadPool::ParallelFor(int count, const std::function<void(int begin, int end)>& body,
                             int minChunk) {
    if (count <= 0) {
        return;
    }
    minChunk = std::max(1, minChunk);
    // A few chunks per thread balance uneven work without making chunks needlessly small.
    const int threads = WorkerCount() + 1;
    const int targetChunks = threads * 4;
    // Both divisions round up. With 3 workers and count 1000: 4 threads, 16 target chunks,
    // chunkSize 1015 / 16 = 63, chunkCount 1062 / 63 = 16; the last chunk is [945, 1000), cut
    // short by the min in Work.
    const int chunkSize = std::max(minChunk, (count + targetChunks - 1) / targetChunks);
    const int chunkCount = (count + chunkSize - 1) / chunkSize;

    if (chunkCount == 1) {
        body(0, count);
        return;
    }

    auto state = std::make_shared<ParallelForState>();
    state->body = &body;
    state->count = count;
    state->chunkSize = chunkSize;
    state->chunkCount = chunkCount;

    // The caller works too, so helpers beyond chunkCount - 1 would find nothing to claim.
    const int helpers = std::min(WorkerCount(), chunkCount - 1);
    for (int i = 0; i < helpers; ++i) {
        Submit([state] { state->Work(); });
    }
    state->Work();

    std::unique_lock lock(state->mutex);
    state->done.wait(lock, [&] { return state->finishedChunks == state->chunkCount; });
    if (state->error) {
        std::rethrow_exception(state->error);
    }
}

}  // namespace engine
