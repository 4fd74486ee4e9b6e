/*
 * Checks which elements lie under a point and which events a pointer then causes: enter and exit,
 * press, click, drag and drop. The tests place boxes at known screen positions, queue mouse or
 * touch input on the simulated pointer and run frames so that the event system handles it. Small
 * components on those boxes log or count the events they receive, and one component reads the
 * input hub directly, to show that the UI and other readers see the same touch. Hit order is
 * compared by object name.
 */
#include "UiTestSupport.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GestureTransparent.h"
#include "engine/ui/RectMask.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using testing::EventRecorder;
using testing::UiTest;
using Log = std::vector<std::string>;

// Keeps the order of the hits, so comparing names also compares front to back.
std::vector<std::string> Names(const std::vector<RaycastResult>& hits) {
    std::vector<std::string> names;
    for (const auto& hit : hits) {
        names.push_back(hit.gameObject->Name());
    }
    return names;
}

TEST_F(UiTest, HitsComeFrontMostFirst) {
    Handle<GameObject> back = Box("Back", Rect(0, 0, 500, 500));
    Box("Front", Rect(100, 100, 200, 200));
    Box("Child", Rect(150, 150, 20, 20), back.Get());  // a child lies over its parent only

    // The point lies in all three boxes. Child was created last but still comes after Front,
    // because it belongs to Back's subtree and Front is a later sibling of Back.
    EXPECT_EQ(Names(events.RaycastAll({160, 160})),
              (std::vector<std::string>{"Front", "Child", "Back"}));
    EXPECT_EQ(Names(events.RaycastAll({50, 50})), (std::vector<std::string>{"Back"}));
    EXPECT_TRUE(events.RaycastAll({700, 700}).empty());
}

TEST_F(UiTest, CanvasSortingOrderBeatsCreationOrder) {
    Box("OnMain", Rect(0, 0, 100, 100));
    Handle<Canvas> other = CreateCanvas("Other");
    other->SetSortingOrder(-1);
    Handle<GameObject> below = CreateUiObject("OnOther", other->GetGameObject());
    RectTransform& rect = *below->GetComponent<RectTransform>();
    // Anchors and pivot in the corner put this box on the same 0 to 100 square as OnMain, so only
    // the sorting order can decide between them.
    rect.SetAnchors({0, 0}, {0, 0});
    rect.SetPivot({0, 0});
    rect.SetAnchoredPosition({0, 0});
    rect.SetSizeDelta({100, 100});
    below->AddComponent<UiImage>();

    EXPECT_EQ(Names(events.RaycastAll({50, 50})), (std::vector<std::string>{"OnMain", "OnOther"}));
    other->SetSortingOrder(1);
    EXPECT_EQ(Names(events.RaycastAll({50, 50})), (std::vector<std::string>{"OnOther", "OnMain"}));
}

TEST_F(UiTest, ScreenCanvasesLieOverWorldCanvases) {
    Handle<Canvas> world = CreateCanvas("World", RenderMode::WorldSpace);
    world->SetWorldCamera(std::make_shared<testing::PinholeCamera>());
    world->SetSortingOrder(100);  // sorting orders only compare canvases of the same kind
    RectTransform& panel = world->GetRectTransform();
    panel.SetSizeDelta({2, 2});
    panel.GetTransform().SetPosition({0, 0, 2});
    world->GetGameObject().AddComponent<UiImage>();
    // Spans x 400 to 600 and y 900 to 1100, so (500, 1000) meets both canvases and (100, 1000)
    // only the world panel. The overlay wins even though the world canvas has sorting order 100.
    Box("Overlay", Rect(400, 900, 200, 200));

    EXPECT_EQ(Names(events.RaycastAll({500, 1000})),
              (std::vector<std::string>{"Overlay", "World"}));
    EXPECT_EQ(Names(events.RaycastAll({100, 1000})), (std::vector<std::string>{"World"}));
    EXPECT_TRUE(events.RaycastAll({100, 100}).empty()) << "below the world panel";
}

TEST_F(UiTest, WhatTheHitTestSkips) {
    Box("Back", Rect(0, 0, 500, 500));
    Handle<GameObject> front = Box("Front", Rect(0, 0, 500, 500));
    // Taking the first hit needs a non-empty list, which Back guarantees by staying hittable
    // throughout.
    auto top = [&] { return Names(events.RaycastAll({50, 50})).front(); };
    ASSERT_EQ(top(), "Front");

    front->GetComponent<UiImage>()->SetRaycastTarget(false);
    EXPECT_EQ(top(), "Back") << "not a raycast target";
    // Each switch is put back before the next one is tried, so every Back result has a single
    // cause.
    front->GetComponent<UiImage>()->SetRaycastTarget(true);

    auto group = front->AddComponent<CanvasGroup>();
    group->SetBlocksRaycasts(false);
    EXPECT_EQ(top(), "Back") << "under a group that lets the pointer through";
    group->SetBlocksRaycasts(true);
    group->SetInteractable(false);
    EXPECT_EQ(top(), "Front") << "a non-interactable group still blocks";

    front->SetActive(false);
    EXPECT_EQ(top(), "Back") << "inactive";
    front->SetActive(true);
    front->GetComponent<UiImage>()->SetEnabled(false);
    EXPECT_EQ(top(), "Back") << "disabled graphic";
}

TEST_F(UiTest, RectMaskClipsItsSubtree) {
    Handle<GameObject> viewport = Box("Viewport", Rect(0, 0, 200, 200), nullptr, false);
    viewport->AddComponent<RectMask>();
    Box("Cell", Rect(0, 150, 200, 100), viewport.Get());
    // The cell spans y 150 to 250 and the viewport ends at 200: 180 lies in both, while 230 is
    // inside the cell but clipped away.
    EXPECT_EQ(Names(events.RaycastAll({100, 180})), (std::vector<std::string>{"Cell"}));
    EXPECT_TRUE(events.RaycastAll({100, 230}).empty()) << "the part outside the viewport";
}

TEST_F(UiTest, PointerOverTheUiIsKnownAfterProcessing) {
    Box("Panel", Rect(0, 0, 100, 100));
    // Moving the mouse only queues input. The answer changes once the following Step has processed
    // it.
    pointer.MoveMouse({50, 50});
    Step();
    EXPECT_TRUE(events.IsPointerOverGameObject());
    pointer.MoveMouse({500, 500});
    Step();
    EXPECT_FALSE(events.IsPointerOverGameObject());
    EXPECT_FALSE(events.IsPointerOverGameObject(3)) << "an unknown pointer";
}

TEST_F(UiTest, ButtonClicksWhenReleasedOverIt) {
    auto button = Box("Button", Rect(100, 100, 200, 100))->AddComponent<Button>();
    int clicks = 0;
    engine::testing::KeepConnection(button->onClick.Subscribe([&] { ++clicks; }));
    Tap({150, 150});
    EXPECT_EQ(clicks, 1);

    // Pressed on it, released elsewhere: no click.
    pointer.BeginTouch(0, {150, 150});
    // Press, move and release each get their own frame, so the button is seen held before the
    // pointer leaves it.
    Step();
    EXPECT_TRUE(button->IsPointerDown());
    pointer.MoveTouch(0, {600, 600});
    Step();
    pointer.EndTouch(0);
    Step();
    EXPECT_EQ(clicks, 1);
    // Releasing elsewhere must still end the pressed state, or the button would stay down with no
    // finger on it.
    EXPECT_FALSE(button->IsPointerDown());
}

TEST_F(UiTest, ButtonInsideANonInteractableGroupDoesNotClick) {
    Handle<GameObject> panel = Box("Panel", Rect(0, 0, 500, 500), nullptr, false);
    auto group = panel->AddComponent<CanvasGroup>();
    auto button = Box("Button", Rect(100, 100, 200, 100), panel.Get())->AddComponent<Button>();
    int clicks = 0;
    engine::testing::KeepConnection(button->onClick.Subscribe([&] { ++clicks; }));

    group->SetInteractable(false);
    Tap({150, 150});
    EXPECT_EQ(clicks, 0);
    // The button's own flag is still on here; the group alone is enough to make it show as
    // disabled.
    EXPECT_EQ(button->CurrentSelectionState(), SelectionState::Disabled);

    group->SetInteractable(true);
    button->SetInteractable(false);
    Tap({150, 150});
    EXPECT_EQ(clicks, 0) << "the button's own flag";
    // A press from code respects the flag just as a tap does.
    button->Press();
    EXPECT_EQ(clicks, 0);

    button->SetInteractable(true);
    // With both flags open the same tap clicks, which shows that the earlier zeros came from the
    // flags and not from a missed target.
    Tap({150, 150});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ParentStaysEnteredWhileThePointerMovesToAChild) {
    Log log;
    Handle<GameObject> parent = Box("Parent", Rect(0, 0, 400, 400));
    parent->AddComponent<EventRecorder>(log, "P");
    Box("Child", Rect(100, 100, 100, 100), parent.Get())->AddComponent<EventRecorder>(log, "C");

    // Moving onto the child enters it without leaving the parent, and moving back only leaves the
    // child. The parent's exit comes with the last stop, outside both boxes.
    for (Vector2 at : {Vector2(50, 50), Vector2(150, 150), Vector2(50, 50), Vector2(600, 600)}) {
        pointer.MoveMouse(at);
        Step();
    }
    EXPECT_EQ(log, (Log{"P.Enter", "C.Enter", "C.Exit", "P.Exit"}));
}

// Reads the hub in Update, as the gesture layer and AR taps do: what it saw, by frame.
class FingerReader : public Component {
public:
    explicit FingerReader(InputHub& hub) : _hub(hub) {}
    std::vector<std::string> seen;

protected:
    void Update() override {
        for (const Finger& finger : _hub.Fingers()) {
            // Builds entries such as "5 Began over UI": frame number, phase and, if the touch
            // started on the UI, a suffix.
            seen.push_back(std::to_string(Time::FrameCount()) + " " +
                           std::string(ToString(finger.Phase)) +
                           (finger.StartedOverUi ? " over UI" : ""));
        }
    }

private:
    InputHub& _hub;
};

// Records on which frame the UI saw its events.
class FrameRecorder : public Component, public IPointerDownHandler, public IPointerClickHandler {
public:
    // Keeps a reference, so the log must outlive the component.
    explicit FrameRecorder(std::vector<std::string>& log) : _log(log) {}
    void OnPointerDown(PointerEventData&) override {
        _log.push_back(std::to_string(Time::FrameCount()) + " Down");
    }
    void OnPointerClick(PointerEventData&) override {
        _log.push_back(std::to_string(Time::FrameCount()) + " Click");
    }

private:
    std::vector<std::string>& _log;
};

TEST_F(UiTest, OneTouchIsSeenByTheUiAndAnotherReaderInTheSameFrame) {
    Log ui;
    Box("Button", Rect(0, 0, 100, 100))->AddComponent<FrameRecorder>(ui);
    auto reader = GameObject::Create("Gestures")->AddComponent<FingerReader>(input);
    Step();  // the reader starts

    // Start and end of the touch are queued together, but each phase gets a frame of its own: down
    // one frame after this count, click two frames after. The third frame adds nothing to either
    // log, so the finger must be gone by then.
    const auto frame = Time::FrameCount();
    pointer.BeginTouch(0, {50, 50});
    pointer.EndTouch(0);
    Step(3);
    auto at = [&](int k, const char* what) { return std::to_string(frame + k) + " " + what; };
    EXPECT_EQ(ui, (Log{at(1, "Down"), at(2, "Click")}));
    EXPECT_EQ(reader->seen, (Log{at(1, "Began over UI"), at(2, "Ended over UI")}))
        << "the UI consumed nothing of the touch";

    reader->seen.clear();
    pointer.BeginTouch(1, {500, 500});  // empty space
    Step();
    // Three frames were run above, so this touch begins in the fourth. It starts on empty space
    // and therefore has no suffix.
    EXPECT_EQ(reader->seen, (Log{at(4, "Began")}));
}

TEST_F(UiTest, ACanceledTouchReleasesWithoutAClick) {
    auto button = Box("Button", Rect(100, 100, 200, 100))->AddComponent<Button>();
    int clicks = 0;
    engine::testing::KeepConnection(button->onClick.Subscribe([&] { ++clicks; }));
    pointer.BeginTouch(0, {150, 150});
    Step();
    EXPECT_TRUE(button->IsPointerDown());
    // The finger is still over the button, where an ordinary release would have clicked.
    // Cancelling clears the pressed state without one.
    pointer.CancelTouch(0);
    Step();
    EXPECT_FALSE(button->IsPointerDown());
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, TouchTapSendsItsEventsInOrder) {
    Log log;
    Box("Target", Rect(0, 0, 100, 100))->AddComponent<EventRecorder>(log, "T");
    Tap({50, 50});
    // A finger has no hover before or after its touch: Enter comes right before Down, and Exit
    // follows once the click is done.
    EXPECT_EQ(log, (Log{"T.Enter", "T.Down", "T.Up", "T.Click", "T.Exit"}));
}

// Drags its element with the pointer, as a drag proxy does; while dragging its group blocks the
// pointer or not, as configured.
class DragProxy : public Component,
                  public IBeginDragHandler,
                  public IDragHandler,
                  public IEndDragHandler {
public:
    explicit DragProxy(bool blockWhileDragging) : _block(blockWhileDragging) {}
    void OnBeginDrag(PointerEventData&) override {
        // Needs a CanvasGroup on the same object, which the tests add before dragging. With
        // blocking off, hit tests pass through the dragged element and find what lies beneath it.
        GetComponent<CanvasGroup>()->SetBlocksRaycasts(_block);
        ++begins;
    }
    void OnDrag(PointerEventData& data) override {
        RectTransform& rect = *GetComponent<RectTransform>();
        // Adds up the movement of each event instead of jumping to the pointer, so the element
        // keeps its offset from the finger.
        rect.SetAnchoredPosition(rect.AnchoredPosition() + data.delta);
        ++drags;
    }
    void OnEndDrag(PointerEventData&) override {
        // Blocks again whatever the setting was, so that the element can be picked up by the next
        // touch.
        GetComponent<CanvasGroup>()->SetBlocksRaycasts(true);
        ++ends;
    }
    int begins = 0;
    int drags = 0;
    int ends = 0;

private:
    bool _block;
};

// The parameter tells whether the dragged element keeps blocking the pointer during the drag.
class DragAndDropTest : public UiTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DragAndDropTest, DropTargetSeesThePointerOnlyThroughANonBlockingDrag) {
    const bool blocking = GetParam();
    Log log;
    Box("Trash", Rect(600, 600, 200, 200))->AddComponent<EventRecorder>(log, "Trash");
    Handle<GameObject> dragged = Box("Dragged", Rect(100, 100, 100, 100));
    dragged->AddComponent<CanvasGroup>();
    auto proxy = dragged->AddComponent<DragProxy>(blocking);

    // Small steps keep the pointer over the dragged element, which follows it a frame behind.
    std::vector<Vector2> path;
    // Steps of 40 stay below the 50 from the element's centre to its edge, so the pointer is still
    // on it when the next position is tested. The path passes over the target, overshoots it and
    // comes back to end at 700, inside the target's 600 to 800.
    for (float p = 150; p < 900; p += 40) {
        path.emplace_back(p, p);
    }
    for (float p = 900; p >= 700; p -= 40) {
        path.emplace_back(p, p);
    }
    TouchPath(path);

    EXPECT_EQ(proxy->begins, 1);
    EXPECT_EQ(proxy->ends, 1);
    // The first point is the press and each later one gives a drag event, including the move that
    // begins the drag. There are 19 points up and 6 back, so 24 drags.
    EXPECT_EQ(proxy->drags, static_cast<int>(path.size()) - 1);
    if (blocking) {
        // The message is only evaluated on failure, when the log has at least one entry, so
        // reading the front is valid.
        EXPECT_TRUE(log.empty()) << log.front();
    } else {
        // The first pair comes from passing over the target, the second Enter from the way back.
        // The drop arrives before the final Exit.
        EXPECT_EQ(log,
                  (Log{"Trash.Enter", "Trash.Exit", "Trash.Enter", "Trash.Drop", "Trash.Exit"}));
    }
}

// Names the two runs by behaviour in place of the default index.
INSTANTIATE_TEST_SUITE_P(Blocking, DragAndDropTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Blocks" : "PassesThrough"; });

// The drag proxy's rule: a touch that begins on an element marked GestureTransparent is not over
// the UI for the scene's readers, while the element still gets its drag; an element in front of
// it (a button) is UI again.
TEST_F(UiTest, AGestureTransparentElementSharesItsTouchWithTheScene) {
    Handle<GameObject> proxyObject = Box("Proxy", Rect(0, 0, 1000, 2000));
    proxyObject->AddComponent<CanvasGroup>();
    proxyObject->AddComponent<GestureTransparent>();
    auto proxy = proxyObject->AddComponent<DragProxy>(false);
    // Created after the proxy and therefore in front of it, so a touch on this corner reaches the
    // button and not the marked element.
    Box("Button", Rect(0, 0, 200, 200));

    pointer.BeginTouch(0, {500, 1000});
    Step();
    // Stops the test if the finger is unknown, as the next line follows the pointer.
    ASSERT_NE(input.FindFinger(0), nullptr);
    EXPECT_FALSE(input.FindFinger(0)->StartedOverUi) << "the proxy shares the touch";
    EXPECT_TRUE(events.IsPointerOverGameObject(0)) << "yet the UI sees the pointer on it";
    // Moves far enough for a drag to begin: sharing the touch with the scene must not cost the
    // proxy its own events.
    for (float y = 1040; y <= 1200; y += 40) {
        pointer.MoveTouch(0, {500, y});
        Step();
    }
    pointer.EndTouch(0);
    Step();
    EXPECT_EQ(proxy->begins, 1);
    EXPECT_EQ(proxy->ends, 1);

    pointer.BeginTouch(1, {100, 100});
    Step();
    ASSERT_NE(input.FindFinger(1), nullptr);
    EXPECT_TRUE(input.FindFinger(1)->StartedOverUi) << "a button in front of the proxy is UI";
    pointer.EndTouch(1);
    Step();

    proxyObject->RemoveComponent<GestureTransparent>();
    Step();  // a removal takes effect at the end of the frame
    pointer.BeginTouch(2, {500, 1000});
    Step();
    EXPECT_TRUE(input.FindFinger(2)->StartedOverUi) << "unmarked, the same element is UI";
}

TEST_F(UiTest, DragTakenByAParentCancelsTheButtonPress) {
    Handle<GameObject> scroller = Box("Scroller", Rect(0, 0, 500, 500));
    scroller->AddComponent<CanvasGroup>();
    auto proxy = scroller->AddComponent<DragProxy>(true);
    auto button = Box("Button", Rect(100, 100, 100, 100), scroller.Get())->AddComponent<Button>();
    int clicks = 0;
    engine::testing::KeepConnection(button->onClick.Subscribe([&] { ++clicks; }));

    // Ends on the button again, so the missing click can only come from the parent having taken
    // the drag. The 20 units up are enough to begin one.
    TouchPath({{150, 150}, {150, 170}, {150, 160}});
    EXPECT_EQ(proxy->begins, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->IsPointerDown());

    // The drag moved the scroller and its button by 20 units at most, so (150, 150) still lies on
    // the button. A wobble of 2 by 3 units begins no drag and the click goes through.
    TouchPath({{150, 150}, {152, 153}, {150, 150}});  // under the drag threshold
    EXPECT_EQ(proxy->begins, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ThrowingHandlerIsLoggedAndTheOthersStillRun) {
    // Sits on the same object as the button and is added first, so its exception comes up while
    // the button still has to receive the click.
    struct Thrower : Component, IPointerClickHandler {
        void OnPointerClick(PointerEventData&) override { throw std::runtime_error("broken"); }
    };
    // Collects the log, so that the test can see the exception was reported and not merely
    // swallowed.
    ScopedLogCapture capture;
    Handle<GameObject> target = Box("Target", Rect(0, 0, 100, 100));
    target->AddComponent<Thrower>();
    auto button = target->AddComponent<Button>();
    int clicks = 0;
    engine::testing::KeepConnection(button->onClick.Subscribe([&] { ++clicks; }));
    Tap({50, 50});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "broken"));
}

}  // namespace
}  // namespace engine
