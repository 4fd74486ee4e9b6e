/*
 * These tests follow views and popups through showing and hiding, on a clock of 0.1 s a frame.
 * Each fixture starts with hidden objects and logs their moments with the frame number, so one
 * comparison of the log checks both order and timing. Popups are views run by a manager, which
 * shows them at once or queues them until nothing is up. The last test covers the tween helpers
 * themselves, and how they end when stopped or when their object is destroyed.
 */
#include "UiTestSupport.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/UiTweens.h"
#include "engine/ui/View.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using testing::UiTest;
using Log = std::vector<std::string>;

// Writes "<label>.<Moment>@<frame>" for each of a view's moments.
void RecordMoments(View& view, Log& log, const std::string& label) {
    // Builds one callback for each moment. The label is copied because the callbacks outlive this
    // call, while the log is held by reference and has to stay alive as long as the view can fire.
    auto mark = [&log, label](const char* moment) {
        return [&log, label, moment] {
            log.push_back(label + "." + moment + "@" + std::to_string(Time::FrameCount()));
        };
    };
    engine::testing::KeepConnection(view.onShowStarted.Subscribe(mark("ShowStarted")));
    engine::testing::KeepConnection(view.onShowFinished.Subscribe(mark("ShowFinished")));
    engine::testing::KeepConnection(view.onHideStarted.Subscribe(mark("HideStarted")));
    engine::testing::KeepConnection(view.onHideFinished.Subscribe(mark("HideFinished")));
}

// A hidden panel whose show takes five frames and whose hide takes three. The different lengths
// make it visible in the log which animation ran, and only the show is set to scale.
class ViewTest : public UiTest {
protected:
    ViewTest() {
        Handle<GameObject> object = Box("Panel", Rect(0, 0, 200, 200));
        view = object->AddComponent<View>();
        ViewAnimation show;
        show.duration = 0.5f;
        show.scale = true;
        view->SetShowAnimation(show);
        ViewAnimation hide;
        hide.duration = 0.3f;
        view->SetHideAnimation(hide);
        // Switched off before the recording starts, so the log holds only what a test causes.
        object->SetActive(false);
        RecordMoments(*view, log, "Panel");
    }
    Handle<View> view;
    Log log;
};

TEST_F(ViewTest, MomentsComeInOrderAfterTheAnimationsDurations) {
    EXPECT_EQ(view->State(), ViewState::Hidden);
    view->Show();
    EXPECT_EQ(view->State(), ViewState::Showing);
    EXPECT_TRUE(view->GetGameObject().ActiveSelf());
    CanvasGroup& group = view->GetCanvasGroup();
    EXPECT_FALSE(group.Interactable()) << "no clicks while animating";

    Step(2);  // 0.2 of 0.5 s: OutQuad(0.4) = 0.64
    EXPECT_NEAR(group.Alpha(), 0.64f, 1e-5);
    // The scale grows from 0.8 to 1 on the same eased progress as the alpha.
    EXPECT_NEAR(view->GetTransform().LocalScale().x, 0.8f + 0.2f * 0.64f, 1e-5);
    Step(3);
    EXPECT_EQ(view->State(), ViewState::Visible);
    EXPECT_FLOAT_EQ(group.Alpha(), 1.0f);
    EXPECT_TRUE(group.Interactable());
    EXPECT_TRUE(ApproxEqual(view->GetTransform().LocalScale(), Vector3::One()));

    view->Hide();
    Step(2);
    // Two of the three hide frames have run. The object has to stay active until the last one, or
    // the fade would not be seen.
    EXPECT_EQ(view->State(), ViewState::Hiding);
    EXPECT_TRUE(view->GetGameObject().ActiveSelf());
    Step();
    EXPECT_EQ(view->State(), ViewState::Hidden);
    EXPECT_FALSE(view->GetGameObject().ActiveSelf());
    // Frames count from 0: the show ends after five, Hide is called in that same frame, and the
    // hide ends three later.
    EXPECT_EQ(log, (Log{"Panel.ShowStarted@0", "Panel.ShowFinished@5", "Panel.HideStarted@5",
                        "Panel.HideFinished@8"}));
}

TEST_F(ViewTest, InstantShowAndHideFireBothMomentsAtOnce) {
    // Passing true skips the animation, so both moments fire inside the call, with no frame run.
    view->Show(true);
    EXPECT_EQ(view->State(), ViewState::Visible);
    view->Show();  // already shown: nothing
    view->Hide(true);
    EXPECT_FALSE(view->GetGameObject().ActiveSelf());
    EXPECT_EQ(log, (Log{"Panel.ShowStarted@0", "Panel.ShowFinished@0", "Panel.HideStarted@0",
                        "Panel.HideFinished@0"}));
}

TEST_F(ViewTest, HidingDuringTheShowTurnsRoundFromWhereItStands) {
    view->Show();
    Step(2);
    // Two frames into the show the alpha is 0.64. Hide has to start from there, because a jump to
    // full alpha would flash.
    const float reached = view->GetCanvasGroup().Alpha();
    view->Hide();
    EXPECT_FLOAT_EQ(view->GetCanvasGroup().Alpha(), reached);
    Step(1);  // 0.1 of 0.3 s: OutQuad(1/3) = 5/9 of the way down
    // With 0.64 reached, 4/9 of it is left after one frame, about 0.284.
    EXPECT_NEAR(view->GetCanvasGroup().Alpha(), reached * (1.0f - 5.0f / 9.0f), 1e-4);
    Step(2);
    // The interrupted show never reports that it finished. The hide takes its full three frames
    // although it began part of the way.
    EXPECT_EQ(log, (Log{"Panel.ShowStarted@0", "Panel.HideStarted@2", "Panel.HideFinished@5"}));
}

TEST_F(ViewTest, DestroyedMidAnimationStopsQuietly) {
    view->Show();
    Step();
    // Four frames of the show are still to come when the panel goes. Ten more would reveal a tween
    // still running on the destroyed view or a late ShowFinished.
    Object::DestroyImmediate(&view->GetGameObject());
    Step(10);
    EXPECT_EQ(tweens.ActiveCount(), 0);
    EXPECT_EQ(log, (Log{"Panel.ShowStarted@0"}));
}

TEST_F(ViewTest, FoundByName) {
    // The fixture left the panel inactive, so the search cannot be limited to active objects.
    // Renaming also has to drop the old name.
    EXPECT_EQ(View::Find("Panel").Get(), view.Get()) << "inactive views count";
    view->SetViewName("Renamed");
    EXPECT_FALSE(View::Find("Panel"));
    EXPECT_EQ(View::Find("Renamed").Get(), view.Get());
}

// Three hidden popups, each with animations of two frames, under a root that carries their
// manager. The root gets no image, so it takes no pointer hits itself. The manager is expected to
// know the popups although they are inactive.
class PopupTest : public UiTest {
protected:
    PopupTest() {
        Handle<GameObject> root = Box("Popups", Rect(0, 0, 1000, 2000), nullptr, false);
        for (const char* name : {"A", "B", "C"}) {
            Handle<GameObject> object = Box(name, Rect(100, 100, 400, 400), root.Get());
            auto popup = object->AddComponent<Popup>();
            ViewAnimation animation;
            animation.duration = 0.2f;
            popup->SetShowAnimation(animation);
            popup->SetHideAnimation(animation);
            object->SetActive(false);
            RecordMoments(*popup, log, name);
        }
        manager = root->AddComponent<PopupManager>();
    }
    // Keeps the manager's own order, which the tests compare as well as the names.
    std::vector<std::string> VisibleNames() const {
        std::vector<std::string> names;
        for (Popup* popup : manager->VisiblePopups()) {
            names.push_back(popup->GetPopupName());
        }
        return names;
    }
    Handle<PopupManager> manager;
    Log log;
};

TEST_F(PopupTest, QueuedPopupWaitsForTheVisibleOneToHide) {
    EXPECT_EQ(manager->PopupNames(), (std::vector<std::string>{"A", "B", "C"}));
    manager->Show("A");
    manager->Enqueue("B");
    manager->Enqueue("C");
    EXPECT_EQ(manager->QueuedPopups().size(), 2u);
    Step(2);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"A"}));

    // Hiding takes frames 3 and 4. A counts as visible until it is fully hidden, and B starts in
    // the very frame in which A finishes.
    manager->GetPopup("A")->Hide();
    Step(1);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"A"})) << "still hiding";
    Step(1);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(manager->QueuedPopups(), (std::deque<std::string>{"C"}));

    // Drops C first, as hiding B would otherwise bring it up.
    manager->ClearQueue();
    manager->GetPopup("B")->Hide();
    Step(5);
    EXPECT_TRUE(VisibleNames().empty());
    // B is told to hide in the frame in which it started, so it has no ShowFinished, yet its hide
    // still takes two frames.
    EXPECT_EQ(log,
              (Log{"A.ShowStarted@0", "A.ShowFinished@2", "A.HideStarted@2", "A.HideFinished@4",
                   "B.ShowStarted@4", "B.HideStarted@4", "B.HideFinished@6"}));
}

TEST_F(PopupTest, ShowDoesNotWaitAndEnqueueShowsAtOnceWhenNothingIsUp) {
    // Nothing is up, so the queue is passed over and A is visible before any frame runs.
    manager->Enqueue("A");
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"A"}));
    manager->Show("B");
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"A", "B"}));
    // B was created between A and C, at index 1. Showing it moves it to the end of the siblings,
    // where it is drawn over the others.
    EXPECT_EQ(manager->GetPopup("B")->GetTransform().GetSiblingIndex(), 2) << "in front";
    manager->HideAll(true);
    EXPECT_FALSE(manager->IsAnyPopupVisible());
}

TEST_F(PopupTest, UnknownPopupIsAnErrorNamingIt) {
    // Has to exist before the calls below, since it captures what they log.
    ScopedLogCapture capture;
    EXPECT_FALSE(manager->GetPopup("Nope"));
    EXPECT_FALSE(manager->Show("Nope"));
    EXPECT_FALSE(manager->Enqueue("Nope"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "No popup named 'Nope'"));
    // A refused name must not stay in the queue, where it could never be shown.
    EXPECT_TRUE(manager->QueuedPopups().empty());
}

TEST_F(PopupTest, CloseButtonHidesThePopupAfterItsAnswer) {
    Handle<Popup> popup = manager->GetPopup("A");
    auto button =
        Box("Ok", Rect(150, 150, 100, 50), &popup->GetGameObject())->AddComponent<Button>();
    // Subscribed before the close button is attached, and the log then has to show the answer
    // ahead of the hide.
    engine::testing::KeepConnection(
        button->onClick.Subscribe([this] { log.push_back("answered"); }));
    popup->AddCloseButton(*button);
    // Shown without animation, because a view takes no clicks while it is animating.
    manager->Show("A", true);
    // A tap takes two frames, one for the press and one for the release. The click comes with the
    // release, hence HideStarted at frame 2.
    Tap({200, 175});
    Step(2);
    EXPECT_EQ(log, (Log{"A.ShowStarted@0", "A.ShowFinished@0", "answered", "A.HideStarted@2",
                        "A.HideFinished@4"}));
}

TEST_F(UiTest, UiTweensStopByTargetAndWithTheirComponent) {
    Handle<GameObject> panel = Box("Panel", Rect(0, 0, 100, 100));
    auto group = panel->AddComponent<CanvasGroup>();
    // Linear easing makes the halfway value exact: five of ten frames take the alpha from 1 to
    // 0.5.
    TweenAlpha(tweens, *group, 0.0f, 1.0f)->SetEase(Ease::Linear);
    Step(5);
    EXPECT_NEAR(group->Alpha(), 0.5f, 1e-5);
    EXPECT_TRUE(tweens.IsTweening(group.Get()));
    // Returns how many tweens were stopped. The alpha stays at 0.5 and does not jump to the end
    // value.
    EXPECT_EQ(tweens.KillTweens(group.Get()), 1);
    Step(2);
    EXPECT_NEAR(group->Alpha(), 0.5f, 1e-5);

    // These two act on different targets, the transform and the image. Destroying the panel must
    // end both, though neither is stopped by hand.
    TweenLocalScale(tweens, panel->GetTransform(), {2, 2, 2}, 1.0f);
    TweenFillAmount(tweens, *panel->GetComponent<UiImage>(), 0.0f, 1.0f);
    Step();
    Object::DestroyImmediate(panel);
    Step(3);
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

}  // namespace
}  // namespace engine
