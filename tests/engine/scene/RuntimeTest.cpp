#include "engine/scene/Runtime.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

class Counter : public Component {
public:
    explicit Counter(std::vector<std::string>& log) : _log(log) {}
    int updates = 0;

protected:
    void Update() override { ++updates; }
    void OnDestroy() override { _log.push_back("OnDestroy"); }

private:
    std::vector<std::string>& _log;
};

TEST(RuntimeTest, FixedStepsAdvanceGameAndSimulatedRealTimeTogether) {
    testing::Runtime runtime(0.25);
    runtime.RunFrames(4);
    EXPECT_EQ(Time::FrameCount(), 4);
    EXPECT_DOUBLE_EQ(Time::GetTime(), 1.0);
    EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 1.0);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.25f);
}

TEST(RuntimeTest, RunUntilChecksBeforeEachFrameAndStopsAtTheLimit) {
    testing::Runtime runtime;
    EXPECT_TRUE(runtime.RunUntil([] { return true; }, 10));
    EXPECT_EQ(Time::FrameCount(), 0);
    EXPECT_TRUE(runtime.RunUntil([] { return Time::FrameCount() == 5; }, 10));
    EXPECT_EQ(Time::FrameCount(), 5);
    EXPECT_FALSE(runtime.RunUntil([] { return false; }, 7));
    EXPECT_EQ(Time::FrameCount(), 12);
}

Task<void> WaitBoth(int64_t& gameFrame, int64_t& realFrame) {
    co_await Delay(0.5f);
    gameFrame = Time::FrameCount();
    co_await DelayRealtime(0.5f);
    realFrame = Time::FrameCount();
}

TEST(RuntimeTest, ComponentsAndTasksShareTheFrames) {
    std::vector<std::string> log;  // outlives the runtime, whose teardown calls OnDestroy
    testing::Runtime runtime;
    auto object = GameObject::Create("Counter");
    auto counter = object->AddComponent<Counter>(log);
    int64_t gameFrame = 0;
    int64_t realFrame = 0;
    Forget(WaitBoth(gameFrame, realFrame), "RuntimeTest");
    ASSERT_TRUE(runtime.RunUntil([&] { return realFrame != 0; }, 120));
    EXPECT_EQ(gameFrame, 30);
    EXPECT_EQ(realFrame, 60);  // the simulated real clock is as deterministic as game time
    EXPECT_EQ(counter->updates, 60);
}

Task<void> WaitLong(Handle<Counter> counter, bool& cancelled, bool& counterGoneFirst) {
    try {
        co_await Delay(100.0f);
    } catch (const OperationCanceledException&) {
        cancelled = true;
        counterGoneFirst = !counter;
    }
}

TEST(RuntimeTest, TeardownDestroysTheSceneBeforeUnwindingWaitingTasks) {
    std::vector<std::string> log;
    bool cancelled = false;
    bool counterGoneFirst = false;
    {
        testing::Runtime runtime;
        auto object = GameObject::Create("Counter");
        auto counter = object->AddComponent<Counter>(log);
        Forget(WaitLong(counter, cancelled, counterGoneFirst), "RuntimeTest");
        runtime.RunFrames(3);
        EXPECT_FALSE(cancelled);
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(counterGoneFirst);
    EXPECT_EQ(log, std::vector<std::string>{"OnDestroy"});
    EXPECT_EQ(FrameLoop::Current(), nullptr);
}

}  // namespace
}  // namespace engine
