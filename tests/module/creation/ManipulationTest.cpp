// Gestures on content in the running creation scene on the simulated phone: the touch that
// selects a sticker moves it, two fingers twist and pinch it (within the scale limits), taps on
// empty space and on buttons, the text tool following text selections and drags, and a drag of
// the same touch onto the trash can through the drag proxy.

#include "engine/base/Screen.h"
#include "engine/base/Time.h"
#include "engine/input/GestureLayer.h"
#include "engine/input/ScriptedTouches.h"
#include "engine/input/TouchSelectable.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/View.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/creation/CreationSceneObjects.h"
#include "module/creation/TrashCan.h"
#include "tests/module/creation/CreationSceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trelk::testing {
namespace {

using engine::Vector2;
using engine::Vector3;
using namespace TrelkSignals::CreationTools;

// These tests script touches frame by frame: a touch is begun, moved or ended, then a step lets
// the scene react. A sticker's place is projected to the screen to aim the fingers, and the
// outcome is read from its transform, the gesture layer's selection, signals and counted events.
// Stickers are settled before their scale or place is noted, as both still change while they load.
// The second fixture adds the trash can and remembers where the finger is, so that it can be moved
// on in small steps.
constexpr const char* CatSticker = "Atlas_Fun_Animals_Stickers[cat_sticker]";

class ManipulationTest : public CreationSceneTest {
protected:
    void SetUp() override {
        StartCreating();
        // The tool bar takes touches once its view has finished showing.
        ASSERT_TRUE(Run([&] { return Shown(CreationObjects::ToolsView); }));
    }
    engine::ScriptedTouches& Touches() { return runtime->Touches(); }
    void Step() { runtime->Step(); }

    // A sticker where the camera looks, settled: its picture loaded, its collider made and its
    // size fitted to the camera's distance (a scale other than 1).
    TrelkObject& AddSticker() {
        // The new sticker is the last in the content system's list, which is how it is found
        // again.
        Tools().AddSpriteStickerToTrelkContentSystem(CatSticker);
        TrelkObject& sticker = *Tools().ActiveTrelkContentSystem()->Stickers().back().Get();
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
        // after a timeout the test runs on with an unsettled sticker.
        EXPECT_TRUE(Run([&] {
            return sticker.OurCollider() != nullptr &&
                   sticker.GetTransform().LocalScale() != Vector3::One();
        }));
        return sticker;
    }
    // Two fingers on `object`, `spread` pixels apart horizontally, settled for a frame.
    Vector2 TwoFingersOn(const TrelkObject& object, float spread) {
        const Vector2 center = ScreenPointOf(object.GetTransform());
        // The fingers land one frame apart, finger 0 on the left, each half the spread from the
        // centre: a spread of 4 puts them 2 pixels to either side. The centre is returned so that
        // later moves can be placed around it.
        Touches().BeginTouch(0, center - Vector2(spread / 2, 0));
        Step();
        Touches().BeginTouch(1, center + Vector2(spread / 2, 0));
        Step();
        return center;
    }
    void Lift() {
        Touches().EndTouch(0);
        Touches().EndTouch(1);
        // The first frame delivers the lifts, the second lets their consequences settle.
        Step();
        Step();
    }
    [[nodiscard]] engine::GestureLayer& Gestures() { return runtime->Gestures(); }
};

// Finger 0 lands one pixel off the centre on purpose, to tell dragging by the touched point from
// snapping to the finger.
TEST_F(ManipulationTest, TheTouchThatSelectsAStickerDragsItWithoutScalingIt) {
    TrelkObject& sticker = AddSticker();
    const Vector3 scale = sticker.GetTransform().LocalScale();
    const Vector2 start = ScreenPointOf(sticker.GetTransform());
    Touches().BeginTouch(0, start + Vector2(1, 1));
    Step();
    ASSERT_EQ(Gestures().Selected().size(), 1u) << "the touch selects the sticker";
    EXPECT_EQ(Gestures().Selected()[0]->GetComponent<TrelkObject>().Get(), &sticker);

    for (int i = 1; i <= 8; ++i) {
        // The offset of (1, 1) is kept while y grows by 2 a frame, 16 pixels over the eight moves.
        Touches().MoveTouch(0, start + Vector2(1, 1 + 2.0f * i));
        Step();
    }
    // The point first touched stays under the finger.
    const Vector2 now = ScreenPointOf(sticker.GetTransform());
    // A sticker that snapped its centre to the finger would be a whole pixel off here, twice the
    // tolerance.
    EXPECT_NEAR(now.x, start.x, 0.5f);
    EXPECT_NEAR(now.y, start.y + 16.0f, 0.5f);
    EXPECT_EQ(sticker.GetTransform().LocalScale(), scale) << "one finger never scales";
    EXPECT_EQ(EventsNamed("create_trelk_content_scaled"), 0);
    Touches().EndTouch(0);
    Step();
    Step();
    // The gesture layer drops its selection with the lift, while the creation tools keep their
    // own.
    EXPECT_TRUE(Gestures().Selected().empty()) << "the lift ends the selection";
    EXPECT_EQ(Manipulation().SelectedTrelkObject(), &sticker) << "the tools still act on it";
}

// Both limits are overshot in one unbroken gesture, first outwards, then inwards.
TEST_F(ManipulationTest, PinchesStopAtExactlyTheScaleLimits) {
    TrelkObject& sticker = AddSticker();
    const Vector2 center = TwoFingersOn(sticker, 4.0f);
    // Spreading 4 px to 60 px is a factor of 15, past the largest scale.
    for (float half = 4.0f; half <= 30.0f; half += 2.0f) {
        Touches().MoveTouch(0, center - Vector2(half, 0));
        Touches().MoveTouch(1, center + Vector2(half, 0));
        Step();
    }
    // Exact equality: the scale is held at the limit itself and not somewhere near it.
    EXPECT_EQ(sticker.GetTransform().LocalScale(), Vector3(8, 8, 8));
    // One event for the whole pinch, although the scale changed in many frames.
    EXPECT_EQ(EventsNamed("create_trelk_content_scaled"), 1);
    // Back to 0.2 px apart: a factor of 1/270 from 8 is below the smallest.
    for (float half = 28.0f; half >= 0.1f; half /= 2.0f) {
        Touches().MoveTouch(0, center - Vector2(half, 0));
        Touches().MoveTouch(1, center + Vector2(half, 0));
        Step();
    }
    EXPECT_EQ(sticker.GetTransform().LocalScale(), Vector3(0.1f, 0.1f, 0.1f));
    Lift();
}

// The fingers circle the centre at a constant distance, so that a rotation can be checked apart
// from scaling.
TEST_F(ManipulationTest, ATwistOfThirtyDegreesTurnsTheStickerAboutItsOwnZAxis) {
    TrelkObject& sticker = AddSticker();
    const engine::Quaternion before = sticker.GetTransform().Rotation();
    const float scale = sticker.GetTransform().LocalScale().x;
    // The sticker's own z axis in world space; a turn about that axis leaves it unchanged.
    const Vector3 axis = before * Vector3(0, 0, 1);
    const Vector2 center = TwoFingersOn(sticker, 20.0f);
    constexpr float Pi = 3.14159265358979f;
    for (int step = 1; step <= 3; ++step) {
        // Clockwise on the screen, 10 degrees a frame.
        const float angle = -10.0f * static_cast<float>(step) * Pi / 180.0f;
        // The arm is 10 pixels long at each angle, half the starting spread of 20, so there is no
        // pinch in the gesture.
        const Vector2 arm(10.0f * std::cos(angle), 10.0f * std::sin(angle));
        Touches().MoveTouch(0, center - arm);
        Touches().MoveTouch(1, center + arm);
        Step();
    }
    const engine::Quaternion after = sticker.GetTransform().Rotation();
    // Three steps of 10 degrees add up to 30.
    EXPECT_NEAR(engine::Quaternion::Angle(before, after), 30.0f, 0.5f);
    // The angle alone would also fit a turn about some other axis; together with an unmoved z axis
    // it has to be a turn about z.
    EXPECT_LT((after * Vector3(0, 0, 1) - axis).Magnitude(), 1e-3f) << "about its own z axis";
    EXPECT_NEAR(sticker.GetTransform().LocalScale().x, scale, scale * 1e-3f) << "a pure twist";
    EXPECT_EQ(EventsNamed("create_trelk_content_rotated"), 1) << "once per session";
    Lift();
}

// Checks that the raised sticker goes on top while the others close the gap it left.
TEST_F(ManipulationTest, TouchingAStickerRaisesItAboveTheOthers) {
    TrelkObject& first = AddSticker();
    TrelkObject& second = AddSticker();
    TrelkObject& third = AddSticker();
    // The order follows the order of adding: 1, 2, 3.
    EXPECT_EQ(first.Content()->OrderInLayer, 1);
    EXPECT_EQ(third.Content()->OrderInLayer, 3);
    // Apart on the floor, small, so that a touch finds the first alone.
    TrelkContentSystem& system = *Tools().ActiveTrelkContentSystem();
    const float offsets[] = {-0.4f, 0.0f, 0.4f};
    TrelkObject* stickers[] = {&first, &second, &third};
    for (int i = 0; i < 3; ++i) {
        engine::Transform& t = stickers[i]->GetTransform();
        // Smaller stickers, set 0.4 apart along the content system's own x axis, do not cover each
        // other, so the tap has one target.
        t.SetLocalScale({0.2f, 0.2f, 0.2f});
        t.SetPosition(t.Position() + system.GetTransform().Rotation() * Vector3(offsets[i], 0, 0));
    }
    Step();
    Tap(ScreenPointOf(first.GetTransform()));
    EXPECT_EQ(Manipulation().SelectedTrelkObject(), &first);
    // Three stickers give 3 + 1 = 4. The others move down from 2 and 3 to 1 and 2 and keep their
    // order between them.
    EXPECT_EQ(first.Content()->OrderInLayer, 4) << "the count plus one";
    EXPECT_EQ(second.Content()->OrderInLayer, 1);
    EXPECT_EQ(third.Content()->OrderInLayer, 2);
}

// The button is tapped first, while the tool is still up; the tap on empty space then closes it.
TEST_F(ManipulationTest, TappingEmptySpaceDeselectsAndHidesTheTextToolButAButtonDoesNot) {
    ASSERT_TRUE(Tools().AddTextToTrelkContentSystem("Hello"));
    // Adding the text raises graph events of its own, which must not count below.
    graphEvents.clear();

    // The text tool's own font button: over the UI.
    ASSERT_TRUE(Run([&] { return Shown(CreationObjects::TextToolView); }));
    engine::Transform* font =
        &Find(std::string(CreationObjects::TextToolView) + "/" + CreationObjects::FontButton);
    // The button's place is taken from its laid out rectangle, so the tap does not depend on the
    // screen size.
    const engine::Rect button = font->GetGameObject().GetComponent<engine::RectTransform>()->GetScreenRect();
    Tap(button.Center());
    EXPECT_EQ(GraphEventsNamed("HideTextToolView"), 0) << "the text tool stays for its buttons";

    // Empty surface near the top of the screen, far from the text.
    Tap({engine::Screen::Width() / 2.0f, engine::Screen::Height() * 0.7f});
    EXPECT_EQ(GraphEventsNamed("HideTextToolView"), 1);
    EXPECT_EQ(Manipulation().SelectedTrelkObject(), nullptr);
    // The event comes with the tap, but the view takes some frames to hide, so this is awaited.
    ASSERT_TRUE(Run([&] { return !engine::View::Find(CreationObjects::TextToolView)->IsVisible(); }))
        << "the graph hides the text tool";
}

TEST_F(ManipulationTest, TheTextToolFollowsTextSelectionsAndDrags) {
    ASSERT_TRUE(Tools().AddTextToTrelkContentSystem("Hello"));
    TrelkTextStickerObject& text = *Tools().ActiveTrelkContentSystem()->Texts().back().Get();
    // The tap needs a collider to hit, and the text has none right after it is added.
    ASSERT_TRUE(Run([&] { return text.OurCollider() != nullptr; }));
    std::vector<TrelkTextStickerObject*> activated;
    // Declared after the vector it fills, so the connection is destroyed first.
    engine::Connection onText = Bus().Subscribe<SetActiveTrelkTextSignal>(
        [&](const SetActiveTrelkTextSignal& s) { activated.push_back(s.ActiveTextStickerObject); });
    std::vector<TrelkObject*> selected;
    engine::Connection onSelected = Bus().Subscribe<SelectedObjectChangedSignal>(
        [&](const SelectedObjectChangedSignal& s) { selected.push_back(s.SelectedObject); });
    graphEvents.clear();

    Tap(ScreenPointOf(text.GetTransform()));
    EXPECT_EQ(selected, (std::vector<TrelkObject*>{&text}));
    EXPECT_EQ(activated, (std::vector<TrelkTextStickerObject*>{&text})) << "touching opens it";

    // The drag signals are fired by hand, which tests the tool's reaction to them without a
    // gesture.
    Bus().Fire(TrelkObjectDragStartedSignal{});
    EXPECT_TRUE(Manipulation().IsDraggingTrelkObject());
    EXPECT_EQ(GraphEventsNamed("HideTextToolView"), 1) << "a drag hides it";
    Bus().Fire(TrelkObjectDragStoppedSignal{});
    EXPECT_FALSE(Manipulation().IsDraggingTrelkObject());
    // One activation from the tap and one from the end of the drag.
    EXPECT_EQ(activated.size(), 2u) << "and its end shows it again";
}

// The switch is thrown before the touch begins; the finger then travels 12 pixels, which would
// visibly move a sticker that still followed it.
TEST_F(ManipulationTest, ManipulationSwitchedOffLeavesTheStickerWhereItIs) {
    TrelkObject& sticker = AddSticker();
    Bus().Fire(SetManipulationStateSignal(false));
    const Vector3 position = sticker.GetTransform().Position();
    const Vector2 start = ScreenPointOf(sticker.GetTransform());
    Touches().BeginTouch(0, start);
    Step();
    for (int i = 1; i <= 4; ++i) {
        Touches().MoveTouch(0, start + Vector2(0, 3.0f * i));
        Step();
    }
    // Exact equality, since even a small drift would mean the touch got through.
    EXPECT_EQ(sticker.GetTransform().Position(), position);
    Touches().EndTouch(0);
    Step();
}

// The trash can through the drag proxy, with the one finger that also moves the sticker.
class TrashCanTest : public ManipulationTest {
protected:
    void SetUp() override {
        // The base setup goes first because it starts the scene in which the can is looked up.
        ManipulationTest::SetUp();
        engine::Transform* can =
            &Find(std::string(CreationObjects::ToolsView) + "/" + CreationObjects::TrashCan);
        trash = can->GetComponent<TrashCan>().Get();
        canCenter = can->GetGameObject().GetComponent<engine::RectTransform>()->GetScreenRect().Center();
    }
    // Touches the sticker and drags it up below the can, until the can has faded in.
    void DragTowardsTheCan(TrelkObject& sticker) {
        finger = ScreenPointOf(sticker.GetTransform());
        Touches().BeginTouch(0, finger);
        Step();
        // Stops 25 pixels below the can's centre, so the drag is under way but the effects of
        // being over the can have not begun.
        MoveTo({canCenter.x, canCenter.y - 25.0f});
        ASSERT_TRUE(Manipulation().IsDraggingTrelkObject());
        ASSERT_TRUE(Run([&] { return CanAlpha() >= 1.0f; })) << "the can fades in with the drag";
    }
    // Moves at most 3 pixels a frame and takes the remainder as the last step, so it ends on the
    // target: 10 pixels go as 3, 3, 3 and 1. It starts from the stored finger position, which must
    // match the touch.
    void MoveTo(Vector2 target) {
        while ((target - finger).Magnitude() > 0.01f) {
            const Vector2 step = target - finger;
            finger += step.Magnitude() > 3.0f ? step.Normalized() * 3.0f : step;
            Touches().MoveTouch(0, finger);
            Step();
        }
    }
    [[nodiscard]] float CanAlpha() const {
        return trash->GetComponent<engine::CanvasGroup>()->Alpha();
    }
    [[nodiscard]] float CanScale() const { return trash->GetTransform().LocalScale().x; }

    TrashCan* trash = nullptr;
    Vector2 canCenter;
    Vector2 finger;
};

TEST_F(TrashCanTest, OverTheCanTheStickerShrinksAndTheCanGrowsAndLeavingRestoresBoth) {
    TrelkObject& sticker = AddSticker();
    // Both sizes are noted before the drag, as being over the can changes them.
    const float stickerScale = sticker.GetTransform().LocalScale().x;
    const float canScale = CanScale();
    DragTowardsTheCan(sticker);
    MoveTo(canCenter);
    // The can's growth is an animation that ends on exactly 1.5 times its size, so equality can be
    // awaited.
    ASSERT_TRUE(Run([&] { return CanScale() == canScale * 1.5f; }));
    EXPECT_EQ(sticker.GetTransform().LocalScale(), Vector3::Zero());

    // Out of the can in one move, so the exit is this frame's.
    finger = {canCenter.x, canCenter.y - 25.0f};
    // The jump bypasses MoveTo, so the stored finger position was set by hand just before.
    Touches().MoveTouch(0, finger);
    Step();
    const double left = engine::Time::GetTime();
    ASSERT_TRUE(Run([&] { return CanScale() == canScale; }));
    // Shrinking back takes a quarter of a second, give or take two frames at 60 a second.
    EXPECT_NEAR(engine::Time::GetTime() - left, 0.25, 2.0 / 60.0);
    // The sticker was at zero scale, so its size has to come from a remembered value and not from
    // scaling it back up.
    EXPECT_NEAR(sticker.GetTransform().LocalScale().x, stickerScale, 1e-5f);

    // Ending the drag outside the can deletes nothing.
    Touches().EndTouch(0);
    Step();
    Step();
    EXPECT_FALSE(Manipulation().IsDraggingTrelkObject());
    // The sticker is still counted as content after a drag that ended beside the can.
    EXPECT_EQ(Tools().ActiveTrelkContentSystem()->AllObjectsCount(), 1);
    ASSERT_TRUE(Run([&] { return CanAlpha() <= 0.0f; })) << "the can fades out after the drag";
}

// The drop takes effect in stages: signal and count change within a frame, the can shrinks back,
// and the object itself goes last.
TEST_F(TrashCanTest, ADropOnTheCanDeletesTheStickerAndTheCanReturnsToItsSize) {
    TrelkObject& sticker = AddSticker();
    // The handle can be asked whether the object still exists; the plain reference must not be
    // used once it is destroyed.
    engine::Handle<TrelkObject> handle(&sticker);
    const float canScale = CanScale();
    int trashed = 0;
    engine::Connection onTrashed =
        Bus().Subscribe<TrelkObjectTrashedSignal>([&] { ++trashed; });
    DragTowardsTheCan(sticker);
    MoveTo(canCenter);
    ASSERT_TRUE(Run([&] { return CanScale() == canScale * 1.5f; }));

    Touches().EndTouch(0);
    Step();
    EXPECT_EQ(trashed, 1);
    // The content system lets go of the sticker at once, well before the object is destroyed.
    EXPECT_EQ(Tools().ActiveTrelkContentSystem()->AllObjectsCount(), 0);
    const double dropped = engine::Time::GetTime();
    ASSERT_TRUE(Run([&] { return CanScale() == canScale; }));
    // After a drop the can takes half a second to return, twice as long as after the finger merely
    // leaves it.
    EXPECT_NEAR(engine::Time::GetTime() - dropped, 0.5, 2.0 / 60.0);
    ASSERT_TRUE(Run([&] { return !handle; })) << "destroyed after its second";
}

}  // namespace
}  // namespace trelk::testing
