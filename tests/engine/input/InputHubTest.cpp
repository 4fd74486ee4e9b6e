// The input hub's snapshot: how raw touch events between frames become each frame's fingers.

#include "engine/base/FrameLoop.h"
#include "engine/base/log.h"
#include "engine/input/InputHub.h"
#include "engine/input/ScriptedTouches.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

// The snapshot as "id:Phase@x,y" per finger (delta added as "+dx,dy" when not zero).
std::vector<std::string> Describe(const InputHub& hub) {
    // Whole coordinates are expected to print without a decimal part, so a finger at (10, 20)
    // reads "0:Began@10,20". The list keeps the hub's own order, so comparing it also checks the
    // order of the fingers.
    std::vector<std::string> out;
    for (const Finger& f : hub.Fingers()) {
        std::string text =
            fmt::format("{}:{}@{},{}", f.Id, ToString(f.Phase), f.Position.x, f.Position.y);
        // A text without a suffix therefore also states that the delta was zero:
        // "3:Stationary@7,4" did not move, while "3:Moved@7,4+7,4" did.
        if (f.Delta != Vector2::Zero()) {
            text += fmt::format("+{},{}", f.Delta.x, f.Delta.y);
        }
        out.push_back(text);
    }
    return out;
}

using Script = std::function<void(ScriptedTouches&)>;

// One row of the table: the scripts and snapshots are paired frame by frame, so the number of
// pairs is the number of frames run. An empty list of strings means that the frame must show no
// finger.
struct SnapshotCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // What happens before each frame, and the snapshot that frame shows.
    std::vector<std::pair<Script, std::vector<std::string>>> frames;
    // A warning the case must log ("" when none).
    const char* warning = "";
};

class InputHubTest : public ::testing::TestWithParam<SnapshotCase> {};

// Each script acts on the touches before the frame runs, so its events lie between two frames, and
// the snapshot is read after the frame has taken them in. One hub serves the whole case, so a
// later frame depends on what earlier ones left behind.
TEST_P(InputHubTest, BuildsEachFramesSnapshot) {
    const SnapshotCase& c = GetParam();
    // Capturing starts before the hub exists and lasts for the whole case, so a warning from any
    // of its frames is found at the end.
    ScopedLogCapture logs;
    FrameLoop loop{[] { return 0.0; }};
    ScriptedTouches touches;
    // The hub is built on the loop and the touches, so it is declared after them and destroyed
    // before them.
    InputHub hub(loop, &touches);
    int frame = 0;
    for (const auto& [script, expected] : c.frames) {
        ++frame;
        // Calling an empty std::function throws std::bad_function_call, so a frame given Nothing
        // has to skip the call.
        if (script) {
            script(touches);
        }
        loop.RunFrame(1.0 / 60.0);
        EXPECT_EQ(Describe(hub), expected) << "frame " << frame;
    }
    // The text is read through the pointer, so a case may leave the warning at "" but must not set
    // it to null.
    if (*c.warning != '\0') {
        EXPECT_TRUE(logs.Contains(LogLevel::Warning, c.warning));
    } else {
        // A case that names no warning must stay quiet: any warning carrying the hub's tag fails
        // it.
        EXPECT_FALSE(logs.Contains(LogLevel::Warning, "[InputHub]"));
    }
}

const Script Nothing;

INSTANTIATE_TEST_SUITE_P(
    Cases, InputHubTest,
    ::testing::Values(
        SnapshotCase{"TapBetweenTwoFramesBeginsInOneAndEndsInTheNext",
                     {{[](ScriptedTouches& t) {
                           // Both events come before the first frame, but a finger has one phase
                           // per frame. The lift is held back to the second frame, so a quick tap
                           // is still seen beginning, and the finger is gone in the third.
                           t.BeginTouch(0, {10, 20});
                           t.EndTouch(0);
                       },
                       {"0:Began@10,20"}},
                      {Nothing, {"0:Ended@10,20"}},
                      {Nothing, {}}}},
        SnapshotCase{"MovesBetweenFramesGiveOneMoveWithTheLastPosition",
                     {{[](ScriptedTouches& t) {
                           t.BeginTouch(3, {0, 0});
                       },
                       {"3:Began@0,0"}},
                      {[](ScriptedTouches& t) {
                           // The stop at (5, 0) never shows. The delta runs from the last snapshot
                           // to the last move: (7, 4) - (0, 0) = (7, 4).
                           t.MoveTouch(3, {5, 0});
                           t.MoveTouch(3, {7, 4});
                       },
                       {"3:Moved@7,4+7,4"}},
                      {Nothing, {"3:Stationary@7,4"}},
                      {[](ScriptedTouches& t) {
                           // A move and a lift before the same frame share one entry: the finger
                           // ends at its new position, with the delta 9 - 7 = 2 in x.
                           t.MoveTouch(3, {9, 4});
                           t.EndTouch(3);
                       },
                       {"3:Ended@9,4+2,0"}},
                      {Nothing, {}}}},
        SnapshotCase{"AMoveInTheFrameATouchBeganWaitsForTheNextFrame",
                     {{[](ScriptedTouches& t) {
                           // The began phase keeps the position of the touch down. The move is not
                           // lost: the next frame reports it with the delta (4, 5) - (1, 1) = (3,
                           // 4).
                           t.BeginTouch(0, {1, 1});
                           t.MoveTouch(0, {4, 5});
                       },
                       {"0:Began@1,1"}},
                      {Nothing, {"0:Moved@4,5+3,4"}}}},
        SnapshotCase{
            "TwoFingersKeepTheOrderTheyBeganIn",
            {{[](ScriptedTouches& t) {
                  // The higher id goes down first, so a snapshot sorted by id would fail here.
                  // Finger 2 moves up to the front once finger 5 has ended.
                  t.BeginTouch(5, {1, 0});
                  t.BeginTouch(2, {2, 0});
              },
              {"5:Began@1,0", "2:Began@2,0"}},
             {[](ScriptedTouches& t) { t.EndTouch(5); }, {"5:Ended@1,0", "2:Stationary@2,0"}},
             {Nothing, {"2:Stationary@2,0"}}}},
        SnapshotCase{"ACanceledTouchIsCanceledForOneFrame",
                     {{[](ScriptedTouches& t) {
                           t.BeginTouch(0, {1, 1});
                       },
                       {"0:Began@1,1"}},
                      {[](ScriptedTouches& t) { t.CancelTouch(0); }, {"0:Canceled@1,1"}},
                      {Nothing, {}}}},
        SnapshotCase{"ASecondTouchDownCancelsTheFirstAndBeginsInTheNextFrame",
                     {{[](ScriptedTouches& t) {
                           t.BeginTouch(0, {1, 1});
                       },
                       {"0:Began@1,1"}},
                      {[](ScriptedTouches& t) {
                           // Id 0 is still down at this point. The old touch is canceled where it
                           // was, at (1, 1), and the new one begins a frame later with no delta,
                           // so the jump to (8, 8) is not reported as movement.
                           t.BeginTouch(0, {8, 8});
                       },
                       {"0:Canceled@1,1"}},
                      {Nothing, {"0:Began@8,8"}}},
                     "Finger 0 touched down again without a lift"},
        SnapshotCase{"AMoveOfAFingerThatIsNotDownIsDropped",
                     {{[](ScriptedTouches& t) {
                           // The move must not create a finger: the snapshot stays empty and the
                           // warning is the one trace of the event.
                           t.MoveTouch(4, {1, 1});
                       },
                       {}}},
                     "A move of finger 4, which is not down, was dropped"},
        SnapshotCase{"ALiftOfAFingerThatIsNotDownIsDropped",
                     {{[](ScriptedTouches& t) { t.EndTouch(4); }, {}}},
                     "A lift of finger 4, which is not down, was dropped"},
        SnapshotCase{"APositionThatIsNotANumberIsDropped",
                     {{[](ScriptedTouches& t) {
                           t.BeginTouch(0, {1, 1});
                       },
                       {"0:Began@1,1"}},
                      {[](ScriptedTouches& t) {
                           // One bad coordinate rejects the whole move: the valid y of 2 is not
                           // taken over either, and the finger stays stationary at (1, 1).
                           t.MoveTouch(0, {std::numeric_limits<float>::quiet_NaN(), 2});
                       },
                       {"0:Stationary@1,1"}}},
                     "A move of finger 0 with a position that is not a number was dropped"}),
    [](const ::testing::TestParamInfo<SnapshotCase>& info) { return info.param.name; });

TEST(InputHub, EveryReaderOfAFrameSeesTheSameSnapshot) {
    FrameLoop loop{[] { return 0.0; }};
    ScriptedTouches touches;
    InputHub hub(loop, &touches);
    // Two readers in later phases of the same frame, as the UI and a gesture layer are.
    std::vector<std::string> first;
    std::vector<std::string> second;
    // The order one above the hub's own places this reader after the hub within the input phase,
    // so it sees the snapshot of the current frame.
    loop.Add(
        FramePhase::Input, [&] { first = Describe(hub); }, InputHub::PhaseOrder + 1);
    loop.Add(FramePhase::Update, [&] { second = Describe(hub); });
    // A full tap makes the check strict: if reading moved the snapshot on, the second reader would
    // get the ended phase while the first got the began phase.
    touches.BeginTouch(0, {3, 4});
    touches.EndTouch(0);
    loop.RunFrame(0.1);
    EXPECT_EQ(first, (std::vector<std::string>{"0:Began@3,4"}));
    EXPECT_EQ(second, first);
    loop.RunFrame(0.1);
    EXPECT_EQ(first, (std::vector<std::string>{"0:Ended@3,4"}));
    EXPECT_EQ(second, first);
}

TEST(InputHub, TheMouseHoversAndIsAFingerWhileItsButtonIsDown) {
    FrameLoop loop{[] { return 0.0; }};
    ScriptedTouches touches;
    InputHub hub(loop, &touches);
    // Until the mouse has first moved there is no position at all, which differs from a position
    // of (0, 0).
    loop.RunFrame(0.1);
    EXPECT_FALSE(hub.MousePosition().has_value());
    touches.MoveMouse({10, 10});
    loop.RunFrame(0.1);
    EXPECT_EQ(hub.MousePosition(), Vector2(10, 10));
    EXPECT_TRUE(hub.Fingers().empty()) << "hovering is not touching";
    touches.PressMouse();
    loop.RunFrame(0.1);
    // Asserted rather than expected, because the next lines index the first finger.
    ASSERT_EQ(hub.Fingers().size(), 1u);
    EXPECT_EQ(hub.Fingers()[0].Id, MouseFingerId);
    EXPECT_TRUE(hub.Fingers()[0].IsMouse);
    touches.MoveMouse({30, 10});
    // Moved and released before one frame: the finger ends at the new position with the delta 30 -
    // 10 = 20 in x. The hover position outlives the finger.
    touches.ReleaseMouse();
    loop.RunFrame(0.1);
    EXPECT_EQ(Describe(hub), (std::vector<std::string>{"-1:Ended@30,10+20,0"}));
    loop.RunFrame(0.1);
    EXPECT_TRUE(hub.Fingers().empty());
    EXPECT_EQ(hub.MousePosition(), Vector2(30, 10));
}

TEST(InputHub, TheUiProbeMarksFingersThatBeganOverTheUi) {
    FrameLoop loop{[] { return 0.0; }};
    ScriptedTouches touches;
    InputHub hub(loop, &touches);
    int owner = 0;
    // The address of owner serves as the key under which the probe is set, and the same key is
    // needed to clear it. The probe answers true for y below 100, so y grows upwards here.
    hub.SetUiProbe(&owner, [](Vector2 p) { return p.y < 100; });  // a bar along the bottom
    touches.BeginTouch(0, {50, 50});
    touches.BeginTouch(1, {50, 500});
    loop.RunFrame(0.1);
    touches.MoveTouch(0, {50, 800});  // leaving the UI keeps where it began
    loop.RunFrame(0.1);
    ASSERT_EQ(hub.Fingers().size(), 2u);
    EXPECT_TRUE(hub.FindFinger(0)->StartedOverUi);
    EXPECT_FALSE(hub.FindFinger(1)->StartedOverUi);
    // Passing true leaves out fingers that began over the UI. Finger 0 is still left out at y =
    // 800, since the mark was made when it touched down.
    const std::vector<Finger> scene = hub.DownFingers(true);
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_EQ(scene[0].Id, 1);

    int other = 0;
    hub.ClearUiProbe(&other);  // not its probe: stays
    touches.BeginTouch(2, {10, 10});
    loop.RunFrame(0.1);
    EXPECT_TRUE(hub.FindFinger(2)->StartedOverUi);
    hub.ClearUiProbe(&owner);
    // The same spot as finger 2, but with the probe gone the finger counts as not over the UI.
    touches.BeginTouch(3, {10, 10});
    loop.RunFrame(0.1);
    EXPECT_FALSE(hub.FindFinger(3)->StartedOverUi);
}

TEST(InputHub, TypedTextIsTheFramesInTheOrderTyped) {
    FrameLoop loop{[] { return 0.0; }};
    ScriptedTouches keys;
    InputHub hub(loop, &keys);
    keys.TypeText("Hel");
    keys.PressBackspace();
    keys.TypeText("lo");
    keys.PressSubmit();
    loop.RunFrame(0.1);
    // The backspace arrives as an event of its own and is not applied to "Hel", so the reader of
    // the events does the editing. Joining the two inserts would lose the place of the backspace.
    EXPECT_EQ(hub.TextEvents(), (std::vector<TextEvent>{{TextAction::Insert, "Hel"},
                                                        {TextAction::Backspace, ""},
                                                        {TextAction::Insert, "lo"},
                                                        {TextAction::Submit, ""}}));
    loop.RunFrame(0.1);
    EXPECT_TRUE(hub.TextEvents().empty()) << "each frame has only what was typed since the last";
}

}  // namespace
}  // namespace engine
