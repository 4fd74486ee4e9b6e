/*
 * Steps tweens through hand-driven frames and checks what their setters write, how often callbacks
 * fire and what state is left. Time passes only when a test calls Step, which moves the fixture's
 * real clock and then runs the frame loop that advances the managers built on it. Setters and
 * callbacks hold test locals by reference, so a tween must not advance after the locals it writes
 * to are gone. Most frame lengths are binary fractions such as 0.25, which add up without rounding
 * error; the last test uses 0.1 to bring rounding in on purpose.
 */
#include "TweenTestSupport.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/tween/TweenManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace engine {
namespace {

using testing::TweenTest;

TEST_F(TweenTest, LinearTweenPassesThroughEvenSteps) {
    float x = 0.0f;
    int completions = 0;
    auto tween = tweens.To<float>([&] { return x; }, [&](float v) { x = v; }, 10.0f, 1.0f);
    tween->SetEase(Ease::Linear).OnComplete([&] { ++completions; });

    // Four quarter-second frames over one second: 10 * 0.25 = 2.5 and so on. The fourth frame both
    // writes the end value and completes the tween, which drops out of the active count in that
    // same frame.
    const float expected[] = {2.5f, 5.0f, 7.5f, 10.0f};
    for (float value : expected) {
        Step(0.25);
        EXPECT_FLOAT_EQ(x, value);
    }
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweenTest, EasedTweenValuesAtHalfTime) {
    struct Case {
        Ease ease;
        float expected;  // 10 * ease(0.5), worked out by hand
    };
    // Two rows traced: InBack is 2.70158 * 0.125 - 1.70158 * 0.25 = -0.0876975, so the value dips
    // below the start; OutElastic is 2^-5 * sin(150 degrees) + 1 = 1.015625, so it overshoots the
    // end. Neither may be clamped to the 0 to 10 range.
    const Case cases[] = {
        {Ease::InQuad, 2.5f},       {Ease::OutQuad, 7.5f},         {Ease::InCubic, 1.25f},
        {Ease::OutCubic, 8.75f},    {Ease::InOutCubic, 5.0f},      {Ease::OutBounce, 7.65625f},
        {Ease::InBack, -0.876975f}, {Ease::OutElastic, 10.15625f},
    };
    for (const auto& c : cases) {
        // A start value that no case expects, so a setter that never ran can't pass by chance.
        float x = -100.0f;
        auto tween = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 10.0f, 2.0f);
        tween->SetEase(c.ease);
        Step(1.0);
        EXPECT_NEAR(x, c.expected, 1e-4) << ToString(c.ease);
        // The tween still has a second to run and its setter refers to this iteration's x. Left
        // alive, it would write to a dead variable in the next case's Step.
        tween->Kill();
    }
}

TEST_F(TweenTest, NewTweensEaseOutQuadByDefault) {
    float x = 0.0f;
    auto tween = tweens.To<float>([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f);
    EXPECT_EQ(tween->GetEase(), Ease::OutQuad);
    Step(0.5);
    // OutQuad(0.5) = 1 - 0.5 * 0.5 = 0.75, so the default shows in the motion as well as in the
    // getter.
    EXPECT_FLOAT_EQ(x, 0.75f);
}

TEST_F(TweenTest, DelayHoldsTheValueAndTheStartIsReadWhenItEnds) {
    float x = 0.0f;
    int starts = 0;
    auto tween = tweens.To<float>([&] { return x; }, [&](float v) { x = v; }, 10.0f, 1.0f);
    tween->SetEase(Ease::Linear).SetDelay(0.5f).OnStart([&] { ++starts; });

    Step(0.25);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(starts, 0);
    x = 4.0f;  // changed during the delay: the tween starts from here
    // This frame uses up the 0.5 s delay exactly: the tween starts and reads 4 through the getter,
    // but no time is left over to move it.
    Step(0.25);
    EXPECT_EQ(starts, 1);
    EXPECT_FLOAT_EQ(x, 4.0f);
    // Halfway from the late start value: 4 + (10 - 4) * 0.5 = 7. A start read at creation would
    // give 5.
    Step(0.5);
    EXPECT_FLOAT_EQ(x, 7.0f);
    Step(0.5);
    EXPECT_FLOAT_EQ(x, 10.0f);
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_EQ(starts, 1);
}

TEST_F(TweenTest, CompletionFiresExactlyOnce) {
    float x = 0.0f;
    int completions = 0;
    int updates = 0;
    auto tween = tweens.To<float>([&] { return x; }, [&](float v) { x = v; }, 1.0f, 0.4f);
    tween->OnComplete([&] { ++completions; }).OnUpdate([&] { ++updates; });

    Step(0.1, 3);
    EXPECT_EQ(completions, 0);
    Step(0.1);
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(x, 1.0f);
    // Frames after the end, Complete and Kill(true) must all leave a finished tween alone. The
    // four updates are the four frames up to and including the one that completed it.
    Step(0.1, 5);
    tween->Complete();
    tween->Kill(true);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(updates, 4);
}

TEST_F(TweenTest, TweenMadeDuringAFrameStartsCountingInTheNextFrame) {
    float x = 0.0f;
    std::shared_ptr<Tween> tween;
    // Runs every frame, hence the null check that limits it to one tween. The frame that creates
    // the tween must add none of its 0.25 s to it, otherwise a new tween would skip its first
    // values.
    auto handler = loop.Add(FramePhase::Update, [&] {
        if (!tween) {
            tween = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 1.0f, 1.0f);
            tween->SetEase(Ease::Linear);
        }
    });
    Step(0.25);
    EXPECT_EQ(x, 0.0f);
    EXPECT_FALSE(tween->HasStarted());
    Step(0.25);
    EXPECT_FLOAT_EQ(x, 0.25f);
    Step(0.25, 3);
    EXPECT_TRUE(tween->IsComplete());
    // The handler holds this test's locals by reference, so it must leave the loop before they go
    // out of scope.
    loop.Remove(handler);
}

TEST_F(TweenTest, YoyoLoopsPlayEveryOtherLoopBackwards) {
    float x = 0.0f;
    int steps = 0;
    int completions = 0;
    auto tween = tweens.To<float>([&] { return x; }, [&](float v) { x = v; }, 1.0f, 1.0f);
    tween->SetEase(Ease::Linear)
        .SetLoops(2, LoopType::Yoyo)
        .OnStepComplete([&] { ++steps; })
        .OnComplete([&] { ++completions; });

    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        Step(0.25);
        EXPECT_FLOAT_EQ(x, expected[i]) << "frame " << i + 1;
        // The step callback fires in the frame that reaches a loop's end: the fourth frame (i = 3)
        // and the eighth (i = 7).
        EXPECT_EQ(steps, i < 3 ? 0 : (i < 7 ? 1 : 2)) << "frame " << i + 1;
    }
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, YoyoPlaysTheSameCurveReversedInTime) {
    float x = 0.0f;
    auto tween = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 1.0f, 1.0f);
    tween->SetEase(Ease::OutQuad).SetLoops(2, LoopType::Yoyo);
    Step(1.5);
    // Half a second into the backward loop. Turning the eased result round instead of the time
    // would give 1 - OutQuad(0.5) = 0.25.
    EXPECT_FLOAT_EQ(x, 0.75f);  // OutQuad(1 - 0.5)
}

TEST_F(TweenTest, RestartLoopsJumpBackAndCountEachLoop) {
    float x = 0.0f;
    std::vector<int64_t> stepFrames;
    auto tween = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 1.0f, 1.0f);
    tween->SetEase(Ease::Linear).SetLoops(3).OnStepComplete([&] {
        stepFrames.push_back(Time::FrameCount());
    });

    Step(0.25, 4);
    EXPECT_FLOAT_EQ(x, 1.0f);  // the boundary belongs to the loop ending there
    Step(0.25);
    EXPECT_FLOAT_EQ(x, 0.25f);
    Step(0.25, 7);
    // Each loop takes four frames, and the steps above run 4 + 1 + 7 = 12 frames, so the loops end
    // in frames 4, 8 and 12, counted from the fixture's first frame.
    EXPECT_EQ(stepFrames, (std::vector<int64_t>{4, 8, 12}));
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_EQ(tween->CompletedLoops(), 3);
}

TEST_F(TweenTest, OneLongFrameCrossesSeveralLoops) {
    float x = 0.0f;
    int steps = 0;
    auto tween = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 1.0f, 1.0f);
    tween->SetEase(Ease::Linear).SetLoops(5).OnStepComplete([&] { ++steps; });
    // 2.5 s crosses the ends at 1 s and 2 s and stops halfway through the third loop. Each crossed
    // end must raise its own step callback, though all fall in one frame.
    Step(2.5);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_EQ(steps, 2);
}

TEST_F(TweenTest, InfiniteLoopsRunUntilKilledOrCompleted) {
    float x = 0.0f;
    int completions = 0;
    int kills = 0;
    auto tween = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 1.0f, 1.0f);
    tween->SetEase(Ease::Linear).SetLoops(-1).OnComplete([&] { ++completions; }).OnKill([&] {
        ++kills;
    });
    // 41 * 0.25 = 10.25 s: ten whole loops and a quarter of the eleventh.
    Step(0.25, 41);
    EXPECT_TRUE(tween->IsActive());
    EXPECT_FLOAT_EQ(x, 0.25f);
    tween->Complete();  // finishes the loop in progress
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(kills, 0);

    auto endless = tweens.FromTo<float>([&](float v) { x = v; }, 5.0f, 6.0f, 1.0f);
    endless->SetLoops(-1).OnComplete([&] { ++completions; }).OnKill([&] { ++kills; });
    Step(0.25, 10);
    // Kill without an argument raises OnKill and not OnComplete, the reverse of Complete above, so
    // each counter stands at one.
    endless->Kill();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweenTest, KillTweensByTargetStopsOnlyThatTarget) {
    int a = 0;
    int b = 0;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b1 = 0.0f;
    int completions = 0;
    // The target is only an address used as a key. The callers drop the returned pointer, so the
    // manager itself has to keep the tweens alive.
    auto makeTween = [&](float& value, const void* target) {
        auto tween = tweens.FromTo<float>([&value](float v) { value = v; }, 0.0f, 1.0f, 1.0f);
        tween->SetEase(Ease::Linear).SetTarget(target).OnComplete([&] { ++completions; });
        return tween;
    };
    makeTween(a1, &a);
    makeTween(a2, &a);
    makeTween(b1, &b);
    Step(0.5);

    EXPECT_TRUE(tweens.IsTweening(&a));
    // The result is the number of tweens killed, so the repeat call at the end returns 0.
    EXPECT_EQ(tweens.KillTweens(&a), 2);
    EXPECT_FALSE(tweens.IsTweening(&a));
    Step(0.25);
    EXPECT_FLOAT_EQ(a1, 0.5f);
    EXPECT_FLOAT_EQ(a2, 0.5f);
    EXPECT_FLOAT_EQ(b1, 0.75f);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(tweens.KillTweens(&a), 0);
}

TEST_F(TweenTest, KillTweensWithCompleteJumpsToTheEnd) {
    int target = 0;
    float x = 0.0f;
    int completions = 0;
    auto tween = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 8.0f, 1.0f);
    tween->SetTarget(&target).SetLoops(2, LoopType::Restart).OnComplete([&] { ++completions; });
    Step(0.3);
    // Killed at 0.3 s of the first of two loops: the value jumps to the end and OnComplete fires
    // once, without playing the second loop.
    EXPECT_EQ(tweens.KillTweens(&target, true), 1);
    EXPECT_FLOAT_EQ(x, 8.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(tween->IsKilled());
    Step(0.3);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, DeadLinkKillsSilentlyBeforeTheSetterRuns) {
    bool alive = true;
    int writes = 0;
    int callbacks = 0;
    auto tween = tweens.FromTo<float>([&](float) { ++writes; }, 0.0f, 1.0f, 1.0f);
    tween->SetLink([&] { return alive; }).OnComplete([&] { ++callbacks; }).OnKill([&] {
        ++callbacks;
    });
    Step(0.25);
    EXPECT_EQ(writes, 1);
    // The link is asked before the setter, so a vanished target is never written to. Unlike an
    // explicit Kill, this path doesn't raise OnKill either.
    alive = false;
    Step(0.25, 4);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(tween->IsKilled());
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweenTest, ThrowingSetterKillsTheTweenWithAnError) {
    ScopedLogCapture capture;
    auto tween = tweens.FromTo<float>([](float) { throw std::runtime_error("target is gone"); },
                                      0.0f, 1.0f, 1.0f);
    Step(0.25);
    EXPECT_TRUE(tween->IsKilled());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "target is gone"));
    // One more frame has to pass without the exception reaching the test.
    Step(0.25);
}

TEST_F(TweenTest, PausedTweenHoldsItsPlayhead) {
    float x = 0.0f;
    auto tween = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 1.0f, 1.0f);
    tween->SetEase(Ease::Linear);
    Step(0.25);
    tween->Pause();
    // A whole second passes while paused, and none of it may count: the next frame continues from
    // 0.25 to 0.5.
    Step(0.25, 4);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FALSE(tween->IsPlaying());
    tween->Play();
    Step(0.25);
    EXPECT_FLOAT_EQ(x, 0.5f);
}

TEST_F(TweenTest, UnscaledTweenFollowsTheRealClock) {
    float game = 0.0f;
    float real = 0.0f;
    tweens.FromTo<float>([&](float v) { game = v; }, 0.0f, 1.0f, 1.0f)->SetEase(Ease::Linear);
    tweens.FromTo<float>([&](float v) { real = v; }, 0.0f, 1.0f, 1.0f)
        ->SetEase(Ease::Linear)
        .SetClock(TweenClock::Unscaled);
    Step(0.0, 2, 0.25);  // game time held, real time running
    EXPECT_EQ(game, 0.0f);
    EXPECT_FLOAT_EQ(real, 0.5f);
}

TEST_F(TweenTest, CallbacksMayKillTweensMidWalk) {
    float x = 0.0f;
    float y = 0.0f;
    std::shared_ptr<Tween> second;
    auto first = tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 1.0f, 1.0f);
    // The callback reads second by reference, so assigning it further down is enough, as long as
    // that happens before the first Step. Killing both tweens here changes the list while the
    // manager is walking it.
    first->OnUpdate([&] {
        second->Kill();
        first->Kill();
    });
    second = tweens.FromTo<float>([&](float v) { y = v; }, 0.0f, 1.0f, 1.0f);
    Step(0.25);
    Step(0.25);
    EXPECT_GT(x, 0.0f);
    // The first tween advances first and kills the second before its turn, so the second never
    // writes.
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweenTest, VectorsColoursAndAlphasInterpolate) {
    Vector3 position;
    Color color{1.0f, 0.5f, 0.25f, 0.0f};
    tweens.FromTo<Vector3>([&](Vector3 v) { position = v; }, {0, 0, 0}, {2, 4, -8}, 1.0f)
        ->SetEase(Ease::Linear);
    // The setter receives a whole colour: alpha runs from its current 0 to 1, while red, green and
    // blue must come back as they were read.
    tweens.ToAlpha([&] { return color; }, [&](Color c) { color = c; }, 1.0f, 1.0f)
        ->SetEase(Ease::Linear);
    Step(0.5);
    EXPECT_TRUE(ApproxEqual(position, Vector3(1, 2, -4)));
    EXPECT_FLOAT_EQ(color.a, 0.5f);
    EXPECT_FLOAT_EQ(color.r, 1.0f);
    EXPECT_FLOAT_EQ(color.g, 0.5f);
    EXPECT_FLOAT_EQ(color.b, 0.25f);
}

TEST_F(TweenTest, ZeroDurationCompletesOnItsFirstAdvance) {
    float x = 0.0f;
    int completions = 0;
    // Infinite loops of zero length would never finish, so the loop count has to give way: the
    // first advance writes the end value and completes once.
    tweens.FromTo<float>([&](float v) { x = v; }, 0.0f, 3.0f, 0.0f)->SetLoops(-1).OnComplete([&] {
        ++completions;
    });
    Step(0.1);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, DestroyingTheManagerLeavesHeldTweensInert) {
    float x = 0.0f;
    std::shared_ptr<Tween> tween;
    {
        // Shares the fixture's loop, so the Step after the block would still reach this manager if
        // its destructor left anything registered there.
        TweenManager local(loop);
        tween = local.FromTo<float>([&](float v) { x = v; }, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(TweenManager::Current(), &local);
    }
    EXPECT_EQ(TweenManager::Current(), &tweens);
    EXPECT_TRUE(tween->IsKilled());
    Step(0.5);
    EXPECT_EQ(x, 0.0f);
}

TEST_F(TweenTest, ManagersDestroyedOutOfOrderNeverLeaveADeadOneCurrent) {
    auto first = std::make_unique<TweenManager>(loop);
    auto second = std::make_unique<TweenManager>(loop);
    // Destroys the manager that is not current. When the second one goes later, the current
    // pointer must skip the dead first one and fall back to the fixture's.
    first.reset();
    EXPECT_EQ(TweenManager::Current(), second.get());
    second.reset();
    EXPECT_EQ(TweenManager::Current(), &tweens);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST_F(TweenTest, TenthOfASecondFramesReachDecimalDurationsOnTime) {
    // As a double, 0.3f is about 0.300000012, slightly more than three steps of 0.1, so an exact
    // comparison would finish a frame late. The manager has to tolerate such a remainder, yet not
    // finish a frame early.
    for (float duration : {0.3f, 0.7f, 0.8f, 1.1f}) {
        int completions = 0;
        auto tween = tweens.FromTo<float>([](float) {}, 0.0f, 1.0f, duration);
        tween->OnComplete([&] { ++completions; });
        // Rounds instead of truncating, as the float quotient can fall just below the whole
        // number. 0.7 gives 7 frames and 1.1 gives 11.
        const int frames = static_cast<int>(std::lround(duration / 0.1f));
        Step(0.1, frames - 1);
        EXPECT_EQ(completions, 0) << duration;
        Step(0.1);
        EXPECT_EQ(completions, 1) << duration << " s ends in frame " << frames;
    }
}

}  // namespace
}  // namespace engine
