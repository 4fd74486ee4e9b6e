#pragma once
// The module's main thread on a host that does not drive frames itself: a thread of its own
// installs (or adopts) the graphics device, builds the running module (TrelkRuntime), runs
// frames at the engine's target frame rate (60 frames per second unless the module sets another)
// with real-time deltas, and tears everything down on the same thread when stopped. When a Java
// VM is registered the thread is attached to it for its whole life, so that the module's calls
// into the host need no attachment of their own.
//
// Host messages reach the module through NativeController's queue, from any thread. One runner
// per process at a time (the module and its runtime are process-wide). The runner owns its thread;
// the caller owns the runner.

#include "engine/async/MainThreadQueue.h"
#include "engine/base/ApplicationLifecycle.h"
#include "module/core/TrelkModule.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace trelk {

class TrelkRuntime;

struct ModuleRunnerOptions {
    TrelkModuleOptions Module;
    // On the main thread, before the graphics device and the module are set up (the screen size
    // is set here).
    std::function<void()> OnStart;
    // On the main thread, at the start of every frame, before the frame runs.
    std::function<void()> OnFrame;
    // The thread's name in thread dumps and, with a VM, in Java.
    std::string ThreadName = "TrelkMain";
};

class ModuleRunner {
public:
    // Used while the module has not set a target frame rate.
    static constexpr int DefaultFrameRate = 60;

    // Starts the thread and returns once the module has started (app-wide context built,
    // start-up scene loaded). What building the module threw is rethrown here, after the thread
    // has torn down what it built and ended.
    explicit ModuleRunner(ModuleRunnerOptions options);
    // Stops. Must not run on the module's thread.
    ~ModuleRunner();
    ModuleRunner(const ModuleRunner&) = delete;
    ModuleRunner& operator=(const ModuleRunner&) = delete;

    // Lets the current frame finish, then tears the module and the runtime down and ends the
    // thread; returns when it has ended. Again: no effect. Throws std::logic_error on the module's
    // own thread (inside a host callback), which would wait for itself.
    void Stop();

    // Any thread: runs `work` on the main thread at the next frame's input phase. False (and
    // `work` dropped) once the runtime is gone.
    bool Post(std::function<void()> work);
    // Any thread: raises one of the application's lifecycle moments on the main thread, as Post
    // does (`raise` gets the running engine's lifecycle).
    bool PostLifecycle(std::function<void(engine::ApplicationLifecycle&)> raise);

    // Frames run so far. Any thread.
    [[nodiscard]] int64_t FramesRun() const { return _framesRun.load(); }

    // Whether the calling thread is the main thread of a running module.
    [[nodiscard]] static bool IsOnModuleThread();

private:
    void Run(std::promise<void> started);
    void RunFrames(TrelkRuntime& runtime);

    ModuleRunnerOptions _options;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopRequested = false;
    engine::MainThreadQueue::Sender _sender;
    // The running engine's; set and read on the module's thread only.
    engine::ApplicationLifecycle* _lifecycle = nullptr;
    std::atomic<int64_t> _framesRun{0};
    std::thread _thread;
};

}  // namespace trelk
