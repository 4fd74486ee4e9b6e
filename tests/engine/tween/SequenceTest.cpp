/*
 * Drives sequences of tweens and callbacks through time in fixed steps and checks where each item
 * lands on the timeline. A test builds its sequence from the fixture's tween manager, advances
 * with Step, then compares the floats the tweens write and the list of labels its callbacks
 * record. Each label carries the frame it fired on, so both order and timing are checked. Steps
 * are mostly 0.25 s, which binary floating point holds exactly, so frame n stands at n / 4
 * seconds.
 */
#include "TweenTestSupport.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/TweenManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using testing::TweenTest;

class SequenceTest : public TweenTest {
protected:
    // The setter keeps a reference to value, so the variable must outlive every step that can
    // still run the tween. Linear easing makes results easy to predict: from 10 to 20 over 0.5 s
    // gives 15 after 0.25 s.
    std::shared_ptr<Tweener<float>> Linear(float& value, float from, float to, float seconds) {
        auto tween = tweens.FromTo<float>([&value](float v) { value = v; }, from, to, seconds);
        tween->SetEase(Ease::Linear);
        return tween;
    }
    // Records "<label>@<frame>" when called.
    Tween::Callback Mark(const std::string& label) {
        // The frame number is read when the callback runs, not when Mark is called. The label is
        // copied into the lambda, so a temporary string is fine.
        return [this, label] { marks.push_back(label + "@" + std::to_string(Time::FrameCount())); };
    }

    std::vector<std::string> marks;
};

TEST_F(SequenceTest, TimelinePlacesTweensAndCallbacksWhereTheyWereAdded) {
    float x = -1.0f;
    float y = -1.0f;
    float z = -1.0f;
    auto sequence = tweens.CreateSequence();
    sequence->Append(Linear(x, 0, 1, 1.0f))
        .Join(Linear(y, 0, 2, 1.0f))
        .AppendInterval(0.5f)
        .AppendCallback(Mark("end-of-interval"))
        .InsertCallback(0.5f, Mark("half"))
        .Append(Linear(z, 0, 1, 1.0f))
        .OnComplete(Mark("complete"));
    // x and y share 0 to 1 s, the interval runs to 1.5 s and z from there to 2.5 s. InsertCallback
    // at 0.5 s leaves the end where it was, so the last Append still starts at 1.5 s.
    EXPECT_FLOAT_EQ(sequence->Duration(), 2.5f);

    Step(0.25, 3);  // t = 0.75
    EXPECT_FLOAT_EQ(x, 0.75f);
    EXPECT_FLOAT_EQ(y, 1.5f);
    EXPECT_EQ(z, -1.0f) << "a tween that has not started leaves its value alone";
    Step(0.25, 5);  // t = 2.0
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(z, 0.5f);
    Step(0.25, 4);
    // Frames 2, 6 and 10 are 0.5, 1.5 and 2.5 s. Twelve steps were taken, so the two extra ones
    // must not fire anything again.
    EXPECT_EQ(marks, (std::vector<std::string>{"half@2", "end-of-interval@6", "complete@10"}));
    EXPECT_FLOAT_EQ(z, 1.0f);
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(SequenceTest, InsertedTweenKeepsItsOwnDelay) {
    float x = -1.0f;
    auto nested = Linear(x, 0, 1, 0.5f);
    nested->SetDelay(0.25f);
    auto sequence = tweens.CreateSequence();
    sequence->Insert(0.5f, nested);
    // Insert position 0.5, plus the tween's delay of 0.25, plus its length of 0.5.
    EXPECT_FLOAT_EQ(sequence->Duration(), 1.25f);
    Step(0.25, 3);  // t = 0.75: the nested tween is just starting
    EXPECT_FLOAT_EQ(x, 0.0f);
    Step(0.25);
    EXPECT_FLOAT_EQ(x, 0.5f);
    Step(0.25);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_TRUE(sequence->IsComplete());
}

TEST_F(SequenceTest, YoyoSequencePlaysBackAndFiresCallbacksAgain) {
    float x = -1.0f;
    auto sequence = tweens.CreateSequence();
    sequence->Append(Linear(x, 0, 1, 1.0f))
        .InsertCallback(0.5f, Mark("half"))
        .SetLoops(2, LoopType::Yoyo)
        .OnComplete(Mark("complete"));
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        Step(0.25);
        EXPECT_FLOAT_EQ(x, expected[i]) << "frame " << i + 1;
    }
    // The callback sits at 0.5 s going forward and is crossed again on the way back at 1.5 s,
    // which is frame 6. Completion is reported once, after both loops.
    EXPECT_EQ(marks, (std::vector<std::string>{"half@2", "half@6", "complete@8"}));
}

TEST_F(SequenceTest, RestartLoopRewindsNestedTweensAndRefiresStartCallbacks) {
    float x = -1.0f;
    float late = -1.0f;
    auto sequence = tweens.CreateSequence();
    sequence->InsertCallback(0.0f, Mark("begin"))
        .Append(Linear(x, 0, 1, 1.0f))
        .Insert(0.5f, Linear(late, 10, 20, 0.5f))
        .SetLoops(2, LoopType::Restart);
    Step(0.25, 4);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(late, 20.0f);
    Step(0.25);  // second loop: everything back at its start, then 0.25 s in
    EXPECT_FLOAT_EQ(x, 0.25f);
    // At 0.25 s into the second loop this tween is not due until 0.5 s, so 10 can only come from
    // the rewind; without it the value would still be 20.
    EXPECT_FLOAT_EQ(late, 10.0f);
    // Frame 4 ends the first loop exactly, yet the callback at time 0 fires again only on frame 5,
    // when the second loop moves forward.
    EXPECT_EQ(marks, (std::vector<std::string>{"begin@1", "begin@5"}));
    Step(0.25, 3);
    EXPECT_TRUE(sequence->IsComplete());
    EXPECT_FLOAT_EQ(late, 20.0f);
}

TEST_F(SequenceTest, KillingTheSequenceKillsWhatItHolds) {
    int owner = 0;
    float x = 0.0f;
    auto nested = Linear(x, 0, 1, 1.0f);
    auto sequence = tweens.CreateSequence();
    sequence->Append(nested).SetTarget(&owner);
    Step(0.25);
    EXPECT_EQ(tweens.ActiveCount(), 1) << "the nested tween is the sequence's, not the manager's";
    // The count covers the sequence alone, although the nested tween is killed along with it.
    EXPECT_EQ(tweens.KillTweens(&owner), 1);
    EXPECT_TRUE(nested->IsKilled());
    Step(0.25);
    // A plain kill freezes the value where the first step left it, without jumping to the end.
    EXPECT_FLOAT_EQ(x, 0.25f);
}

TEST_F(SequenceTest, CompletingTheSequenceRunsTheRestOfItsTimeline) {
    float x = 0.0f;
    auto sequence = tweens.CreateSequence();
    sequence->Append(Linear(x, 0, 1, 1.0f)).AppendCallback(Mark("end"));
    Step(0.25);
    sequence->Kill(true);
    EXPECT_FLOAT_EQ(x, 1.0f);
    // Kill(true) plays the remaining 0.75 s at once, so the callback is stamped with frame 1, the
    // current one.
    EXPECT_EQ(marks, (std::vector<std::string>{"end@1"}));
}

TEST_F(SequenceTest, ChangesAfterTheStartAreRefused) {
    // Set up before the refused calls so that the errors they log are captured.
    ScopedLogCapture capture;
    float x = 0.0f;
    auto sequence = tweens.CreateSequence();
    sequence->Append(Linear(x, 0, 1, 1.0f));
    Step(0.25);
    auto late = Linear(x, 5, 6, 1.0f);
    // A refused Append still returns the sequence, so the chained call runs and is refused as
    // well; the item count stays at 1.
    sequence->Append(late).AppendCallback([] {});
    EXPECT_EQ(sequence->ItemCount(), 1u);
    EXPECT_FALSE(late->IsNested());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "after the sequence started"));
}

TEST_F(SequenceTest, TweenCannotJoinTwoSequences) {
    ScopedLogCapture capture;
    float x = 0.0f;
    auto nested = Linear(x, 0, 1, 1.0f);
    auto first = tweens.CreateSequence();
    auto second = tweens.CreateSequence();
    first->Append(nested);
    second->Append(nested);
    EXPECT_EQ(first->ItemCount(), 1u);
    // The refused tween stays with the first sequence and leaves no empty entry in the second.
    EXPECT_EQ(second->ItemCount(), 0u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "already nested"));
}

TEST_F(SequenceTest, DelayedCallFiresOnceWhenTheDelayIsReached) {
    int calls = 0;
    tweens.DelayedCall(0.5f, [&] { ++calls; });
    // Two steps reach 0.4 s, short of the delay; the third reaches 0.6 s and fires.
    Step(0.2, 2);
    EXPECT_EQ(calls, 0);
    Step(0.2);
    EXPECT_EQ(calls, 1);
    Step(0.2, 5);
    EXPECT_EQ(calls, 1);
}

TEST_F(SequenceTest, CallbacksAtDecimalTimesFireInTheirFrame) {
    auto sequence = tweens.CreateSequence();
    sequence->InsertCallback(0.3f, Mark("a")).InsertCallback(0.8f, Mark("b"));
    // 0.1 has no exact binary form, and 0.8f is slightly above 0.8, while eight additions of 0.1
    // in double end slightly below it. A strict comparison of such sums could fire "b" on frame 9
    // instead of 8.
    Step(0.1, 9);
    EXPECT_EQ(marks, (std::vector<std::string>{"a@3", "b@8"}));
}

}  // namespace
}  // namespace engine
