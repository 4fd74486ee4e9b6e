// The gesture layer over the input hub: which touches select which objects, when selections end,
// and what listeners are told in which order.

#include "engine/input/GestureLayer.h"

#include "engine/base/FrameLoop.h"
#include "engine/base/log.h"
#include "engine/input/InputHub.h"
#include "engine/input/ScriptedTouches.h"
#include "engine/input/TouchSelectable.h"
#include "engine/physics/BoxCollider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <string>
#include <vector>

namespace engine {
namespace {

// Looking down the z axis from z = -10: a screen pixel is a centimetre of the x-y plane.
std::optional<Ray> StraightDown(Vector2 screen) {
    // Pixel (300, 500) gives a ray from (3, 5, -10), which meets the plane z = 0 at (3, 5, 0),
    // where Sticker puts a box for that same pixel.
    return Ray({screen.x / 100.0f, screen.y / 100.0f, -10.0f}, {0, 0, 1});
}

// Fixture that records what the layer's listeners hear. Three subscriptions append to one log, so
// comparing it checks both the events and their relative order across selected, deselected and
// finger-down.
class GestureLayerTest : public ::testing::Test {
protected:
    GestureLayerTest() {
        layer.SetRaySource(StraightDown);
        _onSelected = layer.ObjectSelected().Subscribe([this](TouchSelectable& s, const Finger& f) {
            log.push_back("selected " + s.GetGameObject().Name() + " by " + std::to_string(f.Id));
        });
        _onDeselected = layer.ObjectDeselected().Subscribe(
            [this](TouchSelectable& s) { log.push_back("deselected " + s.GetGameObject().Name()); });
        _onDown = layer.FingerDown().Subscribe([this](const Finger& f) {
            std::string line = "down " + std::to_string(f.Id);
            if (f.StartedOverUi) {
                line += " over UI";
            }
            // What a finger-down listener sees of the selection.
            for (TouchSelectable* s : layer.Selected()) {
                // The names are taken while the event is being raised, so a line shows whether
                // selection was already updated at that moment.
                line += " [" + s->GetGameObject().Name() + "]";
            }
            log.push_back(line);
        });
        // A strip along the bottom of the screen is UI.
        input.SetUiProbe(this, [](Vector2 p) { return p.y < 100; });
    }

    // A selectable box centred at the screen point's place, `depth` thick towards the camera.
    Handle<GameObject> Sticker(const std::string& name, Vector2 screen, float depth = 0.1f) {
        Handle<GameObject> object = GameObject::Create(name);
        object->GetTransform().SetPosition({screen.x / 100.0f, screen.y / 100.0f, 0.0f});
        auto collider = object->AddComponent<BoxCollider>();
        // Half a unit wide is 50 pixels, so a touch up to 25 pixels from the centre along x or y
        // hits. The front face lies at z = -depth / 2.
        collider->SetSize({0.5f, 0.5f, depth});
        object->AddComponent<TouchSelectable>();
        return object;
    }

    void Step() { loop.RunFrame(1.0 / 60.0); }
    // Begin and end fall in separate frames, so the layer sees the finger down for one frame
    // before it lifts.
    void Tap(int id, Vector2 at) {
        touches.BeginTouch(id, at);
        Step();
        touches.EndTouch(id);
        Step();
    }
    [[nodiscard]] std::vector<std::string> Selected() const {
        std::vector<std::string> names;
        for (TouchSelectable* s : layer.Selected()) {
            names.push_back(s->GetGameObject().Name());
        }
        return names;
    }
    using Lines = std::vector<std::string>;

    // Declaration order is construction order: the world, input hub and layer are built on the
    // loop, and the layer also on the hub. The connections come last and so are destroyed before
    // the log and the layer.
    FrameLoop loop{[] { return 0.0; }};
    World world{loop};
    ScriptedTouches touches;
    InputHub input{loop, &touches};
    GestureLayer layer{loop, input};
    Lines log;
    Connection _onSelected, _onDeselected, _onDown;
};

TEST_F(GestureLayerTest, ATouchSelectsWhatItHitsBeforeItsFingerDownIsRaised) {
    Sticker("Cat", {300, 500});
    // Ten pixels off the centre on both axes is still inside the box.
    touches.BeginTouch(4, {310, 490});
    Step();
    EXPECT_EQ(log, (Lines{"selected Cat by 4", "down 4 [Cat]"}));
    ASSERT_EQ(layer.Selected().size(), 1u);
    EXPECT_EQ(layer.Selected()[0]->SelectingFingerId(), 4);
    EXPECT_TRUE(layer.Selected()[0]->IsSelected());

    // The finger ends up a full unit away from Cat on both axes, so holding the selection does not
    // depend on staying over the object.
    touches.MoveTouch(4, {400, 600});
    Step();
    EXPECT_EQ(Selected(), (Lines{"Cat"})) << "held while the finger is down";
    touches.EndTouch(4);
    Step();
    EXPECT_TRUE(Selected().empty()) << "the lift ends it";
    EXPECT_EQ(log.back(), "deselected Cat");
}

TEST_F(GestureLayerTest, AHitOnAChildsColliderSelectsTheSelectableAboveIt) {
    Handle<GameObject> sign = GameObject::Create("Sign");
    // The selectable sits on the parent, which has no collider, while the child has the collider
    // and no selectable. Selection has to climb from what the ray hit.
    sign->AddComponent<TouchSelectable>();
    Handle<GameObject> board = GameObject::Create("Board");
    board->GetTransform().SetParent(&sign->GetTransform());
    board->GetTransform().SetPosition({5, 5, 0});
    board->AddComponent<BoxCollider>()->SetSize({1, 1, 0.1f});
    touches.BeginTouch(0, {500, 500});
    Step();
    EXPECT_EQ(Selected(), (Lines{"Sign"}));
}

TEST_F(GestureLayerTest, TheNearestColliderWins) {
    // Two overlapping stickers; the thicker one reaches nearer the camera.
    Sticker("Low", {300, 500}, 0.1f);
    // At x = 3.10 the ray crosses both boxes, Low from 2.75 to 3.25 and High from 2.95 to 3.45.
    // High's front is at z = -0.2 and Low's at -0.05, so High is met first.
    Sticker("High", {320, 500}, 0.4f);
    Tap(0, {310, 500});
    EXPECT_EQ(log.front(), "selected High by 0");
}

TEST_F(GestureLayerTest, EmptySpaceDeselectsAndAnotherObjectTakesOver) {
    // With deselect-on-up off, a selection outlives its tap, which leaves a later touch as the
    // only thing here that can end it.
    Sticker("Cat", {300, 500})->GetComponent<TouchSelectable>()->SetDeselectOnUp(false);
    Sticker("Dog", {700, 500})->GetComponent<TouchSelectable>()->SetDeselectOnUp(false);
    Tap(0, {300, 500});
    EXPECT_EQ(Selected(), (Lines{"Cat"})) << "stays after the lift";
    Tap(0, {300, 500});
    EXPECT_EQ(log, (Lines{"selected Cat by 0", "down 0 [Cat]", "down 0 [Cat]"}))
        << "touching the selection again changes nothing";
    log.clear();
    Tap(0, {700, 500});
    // The old selection is closed before the new one opens, and finger-down follows both, so
    // listeners do not see two objects selected.
    EXPECT_EQ(log, (Lines{"deselected Cat", "selected Dog by 0", "down 0 [Dog]"}));
    log.clear();
    // No sticker is near this point. The finger-down line carries no name, which shows that the
    // deselection came first.
    Tap(0, {500, 1500});
    EXPECT_EQ(log, (Lines{"deselected Dog", "down 0"}));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(GestureLayerTest, AFingerJoiningATouchChangesNoSelection) {
    Sticker("Cat", {300, 500});
    Sticker("Dog", {700, 500});
    touches.BeginTouch(0, {300, 500});
    Step();
    // A second finger for a pinch lands on empty space, a third on another sticker.
    touches.BeginTouch(1, {500, 1500});
    Step();
    touches.BeginTouch(2, {700, 500});
    Step();
    // Fingers 1 and 2 raise their finger-down events but leave Cat selected, even though finger 2
    // lands on Dog.
    EXPECT_EQ(log, (Lines{"selected Cat by 0", "down 0 [Cat]", "down 1 [Cat]", "down 2 [Cat]"}));
    EXPECT_EQ(layer.Fingers().size(), 3u);
    // The first finger lifts: the others still touch, so the selection holds.
    touches.EndTouch(0);
    Step();
    EXPECT_EQ(Selected(), (Lines{"Cat"}));
    // Deselect-on-up is at its default here, so the selection ends once the last touching finger
    // lifts, not when the selecting finger does.
    touches.EndTouch(1);
    touches.EndTouch(2);
    Step();
    EXPECT_TRUE(Selected().empty());
}

TEST_F(GestureLayerTest, FingersOverTheUiNeitherSelectNorDeselectNorHoldASelection) {
    Sticker("Cat", {300, 500})->GetComponent<TouchSelectable>()->SetDeselectOnUp(false);
    Sticker("Under", {300, 50});  // a sticker seen through the UI strip
    Tap(0, {300, 500});
    log.clear();
    // At y = 50 the touch is inside the UI strip, which covers y below 100. The ray would hit
    // Under, so only the UI test keeps Cat selected.
    Tap(1, {300, 50});
    EXPECT_EQ(log, (Lines{"down 1 over UI [Cat]"}));
    EXPECT_EQ(Selected(), (Lines{"Cat"}));

    Sticker("Dog", {700, 500});
    touches.BeginTouch(0, {700, 500});
    touches.BeginTouch(1, {10, 10});  // a thumb on the UI
    Step();
    // Passing true leaves out fingers that started over the UI; passing false counts them too.
    ASSERT_EQ(layer.Fingers(true).size(), 1u);
    EXPECT_EQ(layer.Fingers(true)[0].Id, 0);
    EXPECT_EQ(layer.Fingers(false).size(), 2u);
    touches.EndTouch(0);
    Step();
    EXPECT_TRUE(Selected().empty()) << "the finger on the UI does not hold Dog's selection";
}

TEST_F(GestureLayerTest, ADisabledOrDestroyedSelectableLeavesTheSelection) {
    Handle<GameObject> cat = Sticker("Cat", {300, 500});
    touches.BeginTouch(0, {300, 500});
    Step();
    cat->GetComponent<TouchSelectable>()->SetEnabled(false);
    // No frame runs between disabling and this check, so the layer must drop the object and raise
    // the event within the SetEnabled call.
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(log.back(), "deselected Cat");
    // Lifting this finger lets the next touch count as a first touch, which is the kind that
    // selects.
    touches.EndTouch(0);
    Step();

    Handle<GameObject> dog = Sticker("Dog", {700, 500});
    touches.BeginTouch(0, {700, 500});
    Step();
    Object::DestroyImmediate(dog);
    // Also checked without a frame in between: the list holds raw pointers, and one left behind
    // would dangle.
    EXPECT_TRUE(layer.Selected().empty());
}

TEST_F(GestureLayerTest, WithoutARaySourceAFirstTouchOnlyDeselects) {
    Handle<GameObject> cat = Sticker("Cat", {300, 500});
    cat->GetComponent<TouchSelectable>()->SetDeselectOnUp(false);
    layer.Select(*cat->GetComponent<TouchSelectable>());
    EXPECT_EQ(Selected(), (Lines{"Cat"}));
    // Selecting from code involves no finger, so there is no id to report.
    EXPECT_FALSE(cat->GetComponent<TouchSelectable>()->SelectingFingerId().has_value());
    layer.SetRaySource({});
    Tap(0, {300, 500});
    // The log was not cleared after Select, so this also shows that selecting from code raised no
    // selected event.
    EXPECT_EQ(log, (Lines{"deselected Cat", "down 0"}));
}

TEST_F(GestureLayerTest, AThrowingListenerIsLoggedAndTheLaterOnesStillHearIt) {
    ScopedLogCapture capture;
    // Subscribed before the counter, so its exception would cut off the counter if the layer let
    // it escape.
    Connection thrower = layer.FingerDown().Subscribe(
        [](const Finger&) { throw std::runtime_error("listener broke"); });
    int downs = 0;
    Connection counter = layer.FingerDown().Subscribe([&](const Finger&) { ++downs; });
    Tap(0, {500, 1500});
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "listener broke"));
    counter.Release();
    Tap(0, {500, 1500});
    EXPECT_EQ(downs, 1) << "a released connection hears nothing";
}

}  // namespace
}  // namespace engine
