// The module on its own main thread, without a Java VM: start-up, host messages from other
// threads, the frame hook, failing starts and stopping.

#include "jni/ModuleRunner.h"

#include "engine/base/Time.h"
#include "engine/render/GraphicsDevice.h"
#include "jni/test/TestSupport.h"
#include "module/core/NativeController.h"
#include "module/core/SettingsLoader.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace trelk {
namespace {

using testing::HostRecord;
using testing::RecordingHost;
using testing::ScopedWaitingLog;

// Runs `work` on the module's thread and waits until it has run.
bool RunOnModuleThread(ModuleRunner& runner, const std::function<void()>& work) {
    // Held by shared pointers because the wait below can time out and return while the posted work
    // is still queued; the lambda's copies keep the mutex, condition and flag alive for it.
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto ran = std::make_shared<bool>(false);
    if (!runner.Post([work, state, ran] {
            work();
            // The flag is set under the lock and only after the work has returned, so a caller
            // that gets true can read what the work wrote.
            std::lock_guard lock(state->first);
            *ran = true;
            state->second.notify_all();
        })) {
        // A refused post will never run, so this returns at once instead of waiting out the limit.
        return false;
    }
    std::unique_lock lock(state->first);
    // The predicate is checked before sleeping, so work that finished before this point is not
    // missed. False means the limit passed first.
    return state->second.wait_for(lock, testing::EventWaitLimit, [&] { return *ran; });
}

// Prepares options that each test adjusts and then hands to a runner. The scratch folder is
// declared before the path taken from it, since members are initialised in that order.
class ModuleRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        options.Module.PreferencesFile = folder / "prefs" / "preferences.sqlite";
        options.Module.TemporaryCacheFolder = folder / "cache";
        options.Module.RunningOnAndroid = true;
        // Each module start builds a new host object around the same record, so the calls stay
        // readable after the module is gone and add up over several runs.
        options.Module.NativeApi = [record = host] {
            return std::make_unique<RecordingHost>(record);
        };
    }

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    std::shared_ptr<HostRecord> host = std::make_shared<HostRecord>();
    ModuleRunnerOptions options;
};

TEST_F(ModuleRunnerTest, TheModuleStartsOnItsOwnThreadAndTellsTheHost) {
    std::atomic<bool> startedOnModuleThread{false};
    std::string threadName;
    // The locals can be captured by reference because the hook runs during start-up, and the
    // constructor returns only once the module has started.
    options.OnStart = [&] {
        startedOnModuleThread = ModuleRunner::IsOnModuleThread();
        // Linux limits a thread name to 15 characters plus the terminator, which is what 16 bytes
        // hold.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        threadName = name;
    };
    ModuleRunner runner(std::move(options));

    ASSERT_TRUE(host->WaitForCalls("onUnityReady()"));
    EXPECT_TRUE(startedOnModuleThread);
    EXPECT_EQ(threadName, "TrelkMain");
    EXPECT_FALSE(ModuleRunner::IsOnModuleThread());
    // The module is still running, so its thread could touch the record during the comparison.
    std::lock_guard lock(host->mutex);
    EXPECT_EQ(host->calls, std::vector<std::string>{"onUnityReady()"});
    EXPECT_EQ(host->onModuleThread, std::vector<bool>{true});
}

TEST_F(ModuleRunnerTest, MessagesFromAnyThreadAreHandledOnTheModuleThreadInOrder) {
    ScopedWaitingLog log;
    ModuleRunner runner(std::move(options));
    ASSERT_TRUE(host->WaitForCalls("onUnityReady()"));

    std::thread sender([] {
        EXPECT_TRUE(NativeController::ReceiveMessage("CreateSpray", ""));
        // Ignored while creation runs; the refused edit behind it shows both were handled.
        EXPECT_TRUE(NativeController::ReceiveMessage("CreateSpray", ""));
        // Messages are handled in order, so the log line for this refusal proves that the two
        // before it have been dealt with.
        EXPECT_TRUE(NativeController::ReceiveMessage("EditSpray", "trelk-1"));
    });
    sender.join();
    ASSERT_TRUE(log->WaitFor("Edit spray not supported"));
    // The creation scene's init view has started (it stops for want of a token): any second
    // load would have come before it.
    ASSERT_TRUE(log->WaitFor("we are in an AR scene on a device without logging in"));
    // One creation run unloads Startup once. A second load would have unloaded Creation as well,
    // making the next count 1 instead of 0.
    EXPECT_EQ(log->Count("[AppController] SceneUnloaded: Startup"), 1u);
    EXPECT_EQ(log->Count("[AppController] SceneUnloaded: Creation"), 0u);
}

TEST_F(ModuleRunnerTest, TheFrameHookRunsOnTheModuleThreadBeforeEachFrame) {
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        int frames = 0;
        bool allOnModuleThread = true;
        // Starting at -1 lets a first frame count of 0 pass the strict comparison.
        int64_t lastFrameCount = -1;
        bool countsRise = true;
    };
    auto seen = std::make_shared<Seen>();
    options.OnFrame = [seen] {
        std::lock_guard lock(seen->mutex);
        // Once false, the flag stays false, so a single bad frame among many still fails the test.
        seen->allOnModuleThread = seen->allOnModuleThread && ModuleRunner::IsOnModuleThread();
        // The hook runs before the frame starts: it sees the previous frame's number.
        const int64_t count = engine::Time::FrameCount();
        seen->countsRise = seen->countsRise && count > seen->lastFrameCount;
        seen->lastFrameCount = count;
        ++seen->frames;
        seen->changed.notify_all();
    };
    ModuleRunner runner(std::move(options));
    {
        // The lock is held while the results are checked and released at the end of this block.
        // The hook needs the same mutex, so holding it any longer would stall the frames that must
        // run the work posted below.
        std::unique_lock lock(seen->mutex);
        ASSERT_TRUE(seen->changed.wait_for(lock, testing::EventWaitLimit,
                                           [&] { return seen->frames >= 5; }));
        EXPECT_TRUE(seen->allOnModuleThread);
        EXPECT_TRUE(seen->countsRise);
    }
    int targetRate = 0;
    ASSERT_TRUE(RunOnModuleThread(runner, [&] { targetRate = engine::Time::TargetFrameRate(); }));
    // The fifth hook call comes before the fifth frame has run, so the count could still be 4
    // here. Stopping lets the current frame finish first.
    runner.Stop();
    // The module asks for 60 frames per second; the runner paces its frames by it.
    EXPECT_EQ(targetRate, 60);
    EXPECT_GE(runner.FramesRun(), 5);
}

TEST_F(ModuleRunnerTest, AModuleThatCannotStartFailsTheConstructorWithItsCause) {
    options.Module.SettingsFolder = folder / "no-settings";
    // The folder exists but is empty, so the start fails for want of settings rather than for a
    // missing folder.
    std::filesystem::create_directories(options.Module.SettingsFolder);
    EXPECT_THROW(ModuleRunner runner(std::move(options)), SettingsError);
    // Refusal here shows that the failed start left no module behind to receive messages.
    EXPECT_FALSE(NativeController::ReceiveMessage("CreateSpray", ""));
}

TEST_F(ModuleRunnerTest, StoppingTearsTheModuleDownAndEndsTheThread) {
    ScopedWaitingLog log;
    ModuleRunner runner(std::move(options));
    ASSERT_TRUE(host->WaitForCalls("onUnityReady()"));
    runner.Stop();
    EXPECT_FALSE(NativeController::ReceiveMessage("CreateSpray", ""));
    EXPECT_FALSE(runner.Post([] {}));
    // The thread has ended, so the count can no longer move; the repeated stop must leave it as it
    // is.
    const int64_t frames = runner.FramesRun();
    runner.Stop();
    EXPECT_EQ(runner.FramesRun(), frames);
}

TEST_F(ModuleRunnerTest, StoppingFromTheModulesOwnThreadIsRefused) {
    ModuleRunner runner(std::move(options));
    bool refused = false;
    ASSERT_TRUE(RunOnModuleThread(runner, [&] {
        // The exception is caught inside the posted work, so it does not escape into the module's
        // frame loop.
        try {
            runner.Stop();
        } catch (const std::logic_error&) {
            refused = true;
        }
    }));
    EXPECT_TRUE(refused);
}

TEST_F(ModuleRunnerTest, TheModuleCanRunAgainAfterAStop) {
    {
        // The options are copied here because the second runner needs them again. The block ends
        // the first runner before the second starts, as only one may exist at a time.
        ModuleRunner first(options);
        ASSERT_TRUE(host->WaitForCalls("onUnityReady()", 1));
    }
    ModuleRunner second(std::move(options));
    // The shared record already holds the first run's call, so the second start brings the total
    // to 2.
    ASSERT_TRUE(host->WaitForCalls("onUnityReady()", 2));
    // The second thread took over the graphics device the first one installed, and draws.
    bool holdsDevice = false;
    int64_t presented = 0;
    ASSERT_TRUE(RunOnModuleThread(second, [&] {
        holdsDevice = engine::GraphicsDevice::Get().IsMainThread();
        presented = engine::GraphicsDevice::Get().PresentedFrames();
    }));
    EXPECT_TRUE(holdsDevice);
    int64_t later = 0;
    // This work is posted only after the earlier reading was taken, so it runs in a later frame
    // and the count must have grown.
    ASSERT_TRUE(RunOnModuleThread(
        second, [&] { later = engine::GraphicsDevice::Get().PresentedFrames(); }));
    EXPECT_GT(later, presented) << "frames are presented on the new thread";
}

}  // namespace
}  // namespace trelk
