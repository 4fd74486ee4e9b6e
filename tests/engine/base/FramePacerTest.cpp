// Real-time pacing with a hand-driven clock: deltas, cadence, falling behind and stalls.

#include "engine/base/FramePacer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace engine {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr double Interval = 1.0 / 60.0;
// The clock counts whole nanoseconds, so an interval in ticks is a little shorter than 1/60 s.
constexpr double Tolerance = 1e-8;
// The cast drops the fraction of a tick. Due times are compared exactly against multiples of this
// value, so it has to be rounded the same way as in the pacer.
const Clock::duration IntervalTicks =
    duration_cast<Clock::duration>(std::chrono::duration<double>(Interval));
const Clock::time_point Start{std::chrono::seconds(100)};

// There is no earlier frame to measure from, so the delta is one nominal interval instead of a
// measured time.
TEST(FramePacerTest, TheFirstFrameIsDueAtOnceAndRunsWithOneInterval) {
    FramePacer pacer(Start);
    EXPECT_EQ(pacer.NextFrameDue(), Start);
    EXPECT_DOUBLE_EQ(pacer.BeginFrame(Start, 60), Interval);
    EXPECT_EQ(pacer.NextFrameDue(), Start + IntervalTicks);
}

// Each due time is an exact multiple of the interval from Start, so over 600 frames no error may
// build up from one slot to the next.
TEST(FramePacerTest, FramesOnTimeKeepTheCadenceWithoutDrift) {
    FramePacer pacer(Start);
    for (int frame = 0; frame < 600; ++frame) {
        const Clock::time_point due = pacer.NextFrameDue();
        EXPECT_EQ(due, Start + frame * IntervalTicks);
        const double delta = pacer.BeginFrame(due, 60);
        EXPECT_NEAR(delta, Interval, Tolerance);
    }
}

// The frame begins at 1.5 intervals and its delta says so. The next one is still due at 2 and not
// at 2.5, so the lateness is made up at once.
TEST(FramePacerTest, ALateFrameRunsWithTheRealDeltaAndTheNextKeepsItsSlot) {
    FramePacer pacer(Start);
    (void)pacer.BeginFrame(Start, 60);
    const Clock::time_point late = Start + IntervalTicks + IntervalTicks / 2;
    EXPECT_NEAR(pacer.BeginFrame(late, 60), 1.5 * Interval, Tolerance);
    EXPECT_EQ(pacer.NextFrameDue(), Start + 2 * IntervalTicks);
}

// The frame was due at 1 interval but begins at 3. Keeping the old slots would make the next one
// due at 2, already past; the schedule restarts instead and gives 4.
TEST(FramePacerTest, FallingAWholeFrameBehindStartsAgainFromNowInsteadOfBursting) {
    FramePacer pacer(Start);
    (void)pacer.BeginFrame(Start, 60);
    const Clock::time_point veryLate = Start + 3 * IntervalTicks;
    EXPECT_NEAR(pacer.BeginFrame(veryLate, 60), 3 * Interval, Tolerance);
    EXPECT_EQ(pacer.NextFrameDue(), veryLate + IntervalTicks);
}

// The gap is 5 seconds, but the delta stops at the pacer's limit, so code that moves by the delta
// makes no huge step.
TEST(FramePacerTest, AStallGivesOneFrameWithAClampedDelta) {
    FramePacer pacer(Start);
    (void)pacer.BeginFrame(Start, 60);
    EXPECT_DOUBLE_EQ(pacer.BeginFrame(Start + std::chrono::seconds(5), 60),
                     FramePacer::MaxDeltaSeconds);
}

// The new rate sets the distance to the following frame at once, counted from the frame that was
// begun with it.
TEST(FramePacerTest, TheRateMayChangeBetweenFrames) {
    FramePacer pacer(Start);
    (void)pacer.BeginFrame(Start, 60);
    const Clock::time_point second = pacer.NextFrameDue();
    (void)pacer.BeginFrame(second, 30);
    EXPECT_EQ(pacer.NextFrameDue(),
              second + duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 30.0)));
}

TEST(FramePacerTest, WithoutAPositiveRateEveryFrameIsDueAtOnceAndRunsWithTheRealDelta) {
    for (const int rate : {0, -1}) {
        FramePacer pacer(Start);
        // Without a rate there is no nominal interval to stand in for the first delta, so it is 0.
        EXPECT_DOUBLE_EQ(pacer.BeginFrame(Start, rate), 0.0) << rate;
        EXPECT_EQ(pacer.NextFrameDue(), Start) << rate;
        const Clock::time_point later = Start + milliseconds(7);
        EXPECT_NEAR(pacer.BeginFrame(later, rate), 0.007, Tolerance) << rate;
        EXPECT_EQ(pacer.NextFrameDue(), later) << rate;
        // Paced again: the frame after is due one interval after the last unpaced one began.
        const Clock::time_point paced = later + milliseconds(3);
        (void)pacer.BeginFrame(paced, 60);
        // The unpaced frame began 7 ms after Start and the paced one at 10 ms. The next is due
        // about 16.67 ms after the former, near 23.67 ms.
        EXPECT_EQ(pacer.NextFrameDue(), later + IntervalTicks) << rate;
    }
}

}  // namespace
}  // namespace engine
