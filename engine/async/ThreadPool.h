#pragma once
// A fixed set of worker threads for CPU work (decoding, resampling, encoding) and blocking calls.
// The pool owns its threads; jobs own what they capture. Results go back to the main thread
// through the MainThreadQueue, never through the pool.
//
// Thread-safe: any thread may submit, and ParallelFor may be called from a worker (the caller
// always takes part, so nested use cannot deadlock even when every worker is busy).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ThreadPool {
public:
    // `workerCount` <= 0 means one worker per hardware thread (at least one).
    explicit ThreadPool(int workerCount = 0);
    // Runs the jobs still queued, then joins the workers.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues `job` for a worker. An exception escaping the job is logged, not propagated.
    void Submit(std::function<void()> job);

    // Splits [0, count) into contiguous chunks of at least `minChunk` indices and runs
    // `body(begin, end)` for each, on the workers and on the calling thread. Returns once every
    // chunk has finished; the first exception thrown by a chunk is rethrown here (chunks not yet
    // started are then skipped).
    void ParallelFor(int count, const std::function<void(int begin, int end)>& body,
                     int minChunk = 1);

    [[nodiscard]] int WorkerCount() const { return static_cast<int>(_workers.size()); }

    // The process-wide pool, created on first use with one worker per hardware thread.
    [[nodiscard]] static ThreadPool& Shared();

private:
    void WorkerMain();

    std::vector<std::thread> _workers;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
};

}  // namespace engine
