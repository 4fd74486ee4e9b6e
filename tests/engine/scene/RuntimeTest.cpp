/*
 * Checks the runtime as a whole: fixed steps that move game time and a simulated real clock
 * together, tasks waiting next to updating components, the order of teardown, and pacing in real
 * time. Frames and seconds can be compared with worked numbers because the clocks are simulated.
 * For pacing, the RealtimeRun fixture turns a frame rate and a list of work times into two
 * records, the delta each frame saw and the due times waited for.
 */
#include "engine/scene/Runtime.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/FramePacer.h"
#include "engine/base/Time.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// Counts its updates and reports its destruction into a log it only refers to, so the log must
// outlive the component.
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
    // 4 * 0.25 is exactly 1.0, as 0.25 has an exact binary form.
    EXPECT_DOUBLE_EQ(Time::GetTime(), 1.0);
    EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 1.0);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.25f);
}

TEST(RuntimeTest, RunUntilChecksBeforeEachFrameAndStopsAtTheLimit) {
    testing::Runtime runtime;
    // The condition holds before the first frame, so none is run and the count stays 0.
    EXPECT_TRUE(runtime.RunUntil([] { return true; }, 10));
    EXPECT_EQ(Time::FrameCount(), 0);
    EXPECT_TRUE(runtime.RunUntil([] { return Time::FrameCount() == 5; }, 10));
    EXPECT_EQ(Time::FrameCount(), 5);
    // The limit counts the frames of this call, not the total: 5 frames so far plus 7 gives 12.
    EXPECT_FALSE(runtime.RunUntil([] { return false; }, 7));
    EXPECT_EQ(Time::FrameCount(), 12);
}

// Writes through references after each wait, so the caller's variables must live until the task
// has ended.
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
    // The limit of 120 only keeps a wait that never ends from hanging the test. The condition is
    // checked before each frame, so the run stops right after frame 60.
    ASSERT_TRUE(runtime.RunUntil([&] { return realFrame != 0; }, 120));
    // The default step is 1/60 s, so 0.5 s is 30 frames. The second wait begins in frame 30 and
    // ends in frame 60.
    EXPECT_EQ(gameFrame, 30);
    EXPECT_EQ(realFrame, 60);  // the simulated real clock is as deterministic as game time
    EXPECT_EQ(counter->updates, 60);
}

Task<void> WaitLong(Handle<Counter> counter, bool& cancelled, bool& counterGoneFirst) {
    try {
        co_await Delay(100.0f);
    } catch (const OperationCanceledException&) {
        cancelled = true;
        // An empty handle at this point proves that the component was destroyed before the
        // cancellation reached the task.
        counterGoneFirst = !counter;
    }
}

TEST(RuntimeTest, TeardownDestroysTheSceneBeforeUnwindingWaitingTasks) {
    std::vector<std::string> log;
    bool cancelled = false;
    bool counterGoneFirst = false;
    {
        // The inner block ends the runtime's life, so the checks after it see the finished
        // teardown. The log and both flags are declared outside because teardown still writes to
        // them.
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

// Real-time runs on a clock the test moves: waiting jumps to the due time, and a frame's own work
// moves it by what the frame is given to take.
class RealtimeRun : public ::testing::Test {
protected:
    using TimePoint = FramePacer::Clock::time_point;
    using Ms = std::chrono::milliseconds;

    void TearDown() override { Time::SetTargetFrameRate(_savedRate); }

    // Runs `frames` frames at `rate`; frame i (from 0) takes work[i] of real time, if given.
    std::vector<double> Run(int rate, int frames, std::vector<Ms> work = {}) {
        Time::SetTargetFrameRate(rate);
        Runtime runtime;
        std::vector<double> deltas;
        runtime.Loop().Add(FramePhase::Update, [&] {
            // The number of deltas recorded so far doubles as the index of the current frame, so
            // it must be read before the push.
            const std::size_t frame = deltas.size();
            deltas.push_back(Time::DeltaTime());
            if (frame < work.size()) {
                // The time passes inside the frame, so it shows up in the delta of the next one.
                now += work[frame];
            }
        });
        PacingClock clock{[this] { return now; },
                          [this](TimePoint due) {
                              waits.push_back(due);
                              now = due;
                          }};
        const int64_t run = runtime.RunRealtime(
            [&] { return deltas.size() < static_cast<std::size_t>(frames); }, clock);
        EXPECT_EQ(run, frames);
        return deltas;
    }

    const TimePoint start{std::chrono::seconds(50)};
    TimePoint now = start;
    std::vector<TimePoint> waits;

private:
    int _savedRate = Time::TargetFrameRate();
};

TEST_F(RealtimeRun, FramesKeepTheRateAndASlowOneGetsItsRealDeltaWithoutABurstAfterIt) {
    // 50 frames a second: 20 ms apart. The third frame takes 70 ms.
    const std::vector<double> deltas = Run(50, 6, {Ms(0), Ms(0), Ms(70)});
    // Frames start at 0, 20, 40, 110, 130 and 150 ms. The first has no predecessor and gets the
    // nominal 20 ms; the third works until 110, so the fourth sees 70. A wait follows each frame
    // but the slow one, the last included, hence the final due time of 170.
    const std::vector<double> expected{0.020, 0.020, 0.020, 0.070, 0.020, 0.020};
    ASSERT_EQ(deltas.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(deltas[i], expected[i], 1e-6) << "frame " << i;
    }
    // No wait after the slow frame; the next frame is then paced from its late start.
    EXPECT_EQ(waits, (std::vector<TimePoint>{start + Ms(20), start + Ms(40), start + Ms(130),
                                             start + Ms(150), start + Ms(170)}));
}

TEST_F(RealtimeRun, AStallGivesOneFrameWithAClampedDelta) {
    const std::vector<double> deltas = Run(50, 3, {Ms(5000)});
    ASSERT_EQ(deltas.size(), 3u);
    // The stall covers 250 intervals of 20 ms, yet one frame with the largest allowed delta
    // follows. The next is back at 20 ms, so the lost time is dropped, not caught up.
    EXPECT_NEAR(deltas[1], FramePacer::MaxDeltaSeconds, 1e-6);
    EXPECT_NEAR(deltas[2], 0.020, 1e-6);
}

TEST_F(RealtimeRun, WithoutATargetRateFramesFollowEachOtherWithTheirRealDeltas) {
    const std::vector<double> deltas = Run(-1, 3, {Ms(5), Ms(12)});
    EXPECT_TRUE(waits.empty());
    ASSERT_EQ(deltas.size(), 3u);
    // Without a rate there is no nominal interval to give the first frame, so its delta is zero.
    EXPECT_NEAR(deltas[0], 0.0, 1e-9);
    EXPECT_NEAR(deltas[1], 0.005, 1e-6);
    EXPECT_NEAR(deltas[2], 0.012, 1e-6);
}

}  // namespace
}  // namespace engine
