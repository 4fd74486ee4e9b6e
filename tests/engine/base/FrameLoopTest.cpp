/*
 * Drives frames by hand to check the order of the handlers and the clock values. RunFrame advances
 * time by the delta it is given and then calls the handlers phase by phase, sorted within a phase.
 * Real time comes from a separate clock function passed to the loop, so it can move independently
 * of the deltas.
 */
#include "engine/base/FrameLoop.h"
#include "engine/base/Time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// The phases are registered in a mixed order, so the expected list can only come from the loop's
// own order.
TEST(FrameLoop, RunsPhasesInOrderWhateverTheRegistrationOrder) {
    FrameLoop loop;
    std::vector<std::string> calls;
    loop.Add(FramePhase::Destroy, [&] { calls.push_back("destroy"); });
    loop.Add(FramePhase::EndOfFrame, [&] { calls.push_back("end"); });
    loop.Add(FramePhase::Render, [&] { calls.push_back("render"); });
    loop.Add(FramePhase::LateUpdate, [&] { calls.push_back("late"); });
    loop.Add(FramePhase::Tweens, [&] { calls.push_back("tweens"); });
    loop.Add(FramePhase::Coroutines, [&] { calls.push_back("coroutines"); });
    loop.Add(FramePhase::Update, [&] { calls.push_back("update"); });
    loop.Add(FramePhase::Input, [&] { calls.push_back("input"); });
    loop.RunFrame(0.1);
    EXPECT_EQ(calls, (std::vector<std::string>{"input", "update", "coroutines", "tweens", "late", "render",
                                               "end", "destroy"}));
}

// The handler with order -5 goes first although it was added second. The two with order 10 keep
// the order they were added in.
TEST(FrameLoop, OrderWithinAPhaseThenRegistration) {
    FrameLoop loop;
    std::string calls;
    loop.Add(FramePhase::Update, [&] { calls += "b"; }, 10);
    loop.Add(FramePhase::Update, [&] { calls += "a"; }, -5);
    loop.Add(FramePhase::Update, [&] { calls += "c"; }, 10);
    loop.RunFrame(0.1);
    EXPECT_EQ(calls, "abc");
}

TEST(FrameLoop, HandlersAddedOrRemovedDuringAPhaseWaitForTheNextRun) {
    FrameLoop loop;
    int added = 0;
    int removedCalls = 0;
    // Declared before the first handler, which captures it by reference and reads it only once a
    // frame runs, after it has been assigned.
    FrameLoop::HandlerId second;
    loop.Add(FramePhase::Update, [&] {
        loop.Remove(second);
        loop.Add(FramePhase::Update, [&] { ++added; });
    });
    second = loop.Add(FramePhase::Update, [&] { ++removedCalls; });
    loop.RunFrame(0.1);
    // The removed handler had not had its turn yet and is skipped in the same phase, while the
    // added one waits for the next frame.
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(added, 0);
    loop.RunFrame(0.1);
    EXPECT_EQ(added, 1);  // the first handler has since added a second copy
}

// The deltas add up to 1/60 + 0.25, while real time is the clock's distance from its reading when
// the loop was built: 102.5 - 100 gives 2.5.
TEST(FrameLoop, TimeAdvancesByDeltaAndRealTimeFollowsTheClock) {
    double fakeReal = 100.0;
    FrameLoop loop([&] { return fakeReal; });
    loop.RunFrame(1.0 / 60.0);
    EXPECT_EQ(Time::FrameCount(), 1);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f / 60.0f);
    fakeReal = 102.5;
    loop.RunFrame(0.25);
    EXPECT_EQ(Time::FrameCount(), 2);
    EXPECT_NEAR(Time::GetTime(), 1.0 / 60.0 + 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 2.5);
}

// Destroying the older loop changes nothing, and once the last one is gone Current returns null.
TEST(FrameLoop, CurrentIsTheNewestLiveLoopWhateverTheDestructionOrder) {
    auto first = std::make_unique<FrameLoop>();
    auto second = std::make_unique<FrameLoop>();
    EXPECT_EQ(FrameLoop::Current(), second.get());
    first.reset();
    EXPECT_EQ(FrameLoop::Current(), second.get());
    auto third = std::make_unique<FrameLoop>();
    second.reset();
    EXPECT_EQ(FrameLoop::Current(), third.get());
    third.reset();
    EXPECT_EQ(FrameLoop::Current(), nullptr);
}

}  // namespace
}  // namespace engine
