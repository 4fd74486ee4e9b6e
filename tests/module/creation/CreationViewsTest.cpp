// The creation scene's views in the running module on the simulated phone: the first-time
// onboarding pager handing over to the scanning view, the scanning view's overlays until the
// first plane, and the tool bar fading out while content is dragged.

#include "engine/base/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/PagedScroller.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiObjects.h"
#include "engine/ui/Text.h"
#include "engine/ui/View.h"
#include "module/core/AppController.h"
#include "module/creation/CreationScanningView.h"
#include "module/creation/CreationSceneObjects.h"
#include "tests/module/creation/CreationSceneTestSupport.h"

#include <gtest/gtest.h>

namespace trelk::testing {
namespace {

using namespace TrelkSignals::CreationTools;

class CreationViewsTest : public CreationSceneTest {
protected:
    // Takes the parents into account: a panel that is switched on under a hidden view counts as
    // inactive. A wrong path throws in Find, so it can't pass for a hidden panel.
    bool Active(const std::string& path) { return Find(path).GetGameObject().ActiveInHierarchy(); }
};

TEST_F(CreationViewsTest, TheOnboardingPagerSaysOkOnItsSecondPageAndLeadsToScanning) {
    // Not StartCreating, which would send the scanning event itself and skip the pager.
    OpenCreationScene();
    ASSERT_EQ(GraphEventsNamed("ShowFirstTimeScanningView"), 1) << "a first scan";
    ASSERT_TRUE(Run([&] { return Shown(CreationObjects::FirstTimeScanningView); }));
    const std::string root = CreationObjects::FirstTimeScanningView;
    auto& pager = *Find(root + "/Pages").GetComponent<engine::PagedScroller>();
    auto& next = *Find(root + "/NextButton").GetComponent<engine::Button>();
    auto& label = *Find(root + "/NextButton/NextButtonLabel").GetComponent<engine::Text>();
    EXPECT_EQ(label.GetText(), "Next");

    next.Press();
    // The page changes over some frames after a press, so the test waits for it before reading the
    // label.
    ASSERT_TRUE(Run([&] { return pager.CurrentPage() == 1; }));
    EXPECT_EQ(label.GetText(), "OK");
    pager.GoToPage(0);
    EXPECT_EQ(label.GetText(), "Next") << "back on page 0";
    // Paging forward and back must not have left the onboarding.
    EXPECT_EQ(GraphEventsNamed("ShowScanningView"), 0);
    next.Press();
    ASSERT_TRUE(Run([&] { return pager.CurrentPage() == 1; }));
    // The same button does two things: on page 0 it turns the page, on page 1 it sends the
    // scanning event, hence the second press.
    next.Press();
    EXPECT_EQ(GraphEventsNamed("ShowScanningView"), 1);
    ASSERT_TRUE(Run([&] { return Shown(CreationObjects::ScanningView); }));
    EXPECT_FALSE(Active(CreationObjects::FirstTimeScanningView));
}

TEST_F(CreationViewsTest, AFirstPlaneBeforeTheDelayEndsTheOnboardingWithoutItsSecondOverlay) {
    OpenCreationScene();
    const std::string root = CreationObjects::ScanningView;
    // Skips the pager, as the button on its last page would.
    engine::FlowGraphController::Broadcast("ShowScanningView");
    ASSERT_TRUE(Run([&] { return Shown(CreationObjects::ScanningView); }));
    EXPECT_TRUE(Active(root + "/FirstTimeOnboardingStatePanel/FirstInfoOverlay"));
    EXPECT_FALSE(Active(root + "/ScanningStatePanel"));
    auto& view = *Find(root).GetComponent<CreationScanningView>();
    EXPECT_TRUE(view.IsSecondOnboardingPending());

    ASSERT_TRUE(Run([&] { return device->Planes().size() >= 1; }));
    // The moment of the first plane, to the frame; the wait further down is measured from it.
    const double found = engine::Time::GetTime();
    ASSERT_LT(found, 10.5) << "the living room's floor shows within the delay";
    // The plane cancels the pending second overlay and ends the first-time state, and the panels
    // swap with it.
    EXPECT_FALSE(view.IsSecondOnboardingPending());
    EXPECT_FALSE(runtime->Module().Resolve<AppController>().IsFirstTimeScanning());
    EXPECT_TRUE(Active(root + "/ScanningStatePanel"));
    EXPECT_FALSE(Active(root + "/FirstTimeOnboardingStatePanel"));
    // Past the delay, the second overlay has never come.
    bool secondShown = false;
    // Looks at the overlay in each frame and remembers a sighting, so one that came and went would
    // still fail the test. 11 seconds at 60 frames a second are about 660 frames, well within the
    // limit of 2000.
    ASSERT_TRUE(Run([&] {
        secondShown = secondShown ||
                      Active(root + "/FirstTimeOnboardingStatePanel/SecondInfoOverlay");
        return engine::Time::GetTime() > found + 11.0;
    }, 2000));
    EXPECT_FALSE(secondShown);
    // Looking at the floor: the tap overlay, not the scanning one.
    ASSERT_TRUE(Run([&] { return Active(root + "/ScanningStatePanel/TapToCreateSurfaceOverlay"); }));
    EXPECT_FALSE(Active(root + "/ScanningStatePanel/ScanningOverlay"));
}

TEST_F(CreationViewsTest, TheToolBarFadesOutWhileContentIsDraggedAndBackAfter) {
    StartCreating();
    ASSERT_TRUE(Run([&] { return Shown(CreationObjects::ToolsView); }));
    EXPECT_FALSE(Active(CreationObjects::ScanningView));
    auto& bar = *Find(std::string(CreationObjects::ToolsView) + "/" + CreationObjects::ToolBar)
                     .GetComponent<engine::CanvasGroup>();
    ASSERT_EQ(bar.Alpha(), 1.0f);
    EXPECT_FALSE(Active(std::string(CreationObjects::ToolsView) + "/" + CreationObjects::ToolBar + "/" +
                        CreationObjects::TemplatePlacementButton))
        << "the project configuration does not allow the free-placement view";
    // The drag signals are fired by hand; no object moves, so only the bar's answer to them is
    // tested.
    Bus().Fire(TrelkObjectDragStartedSignal{});
    ASSERT_TRUE(Run([&] { return bar.Alpha() <= 0.0f; }));
    Bus().Fire(TrelkObjectDragStoppedSignal{});
    ASSERT_TRUE(Run([&] { return bar.Alpha() >= 1.0f; }));
    // Fully visible is not enough: the bar has to take input again after the drag.
    EXPECT_TRUE(bar.Interactable());
}

// The free-placement view's buttons come from a download; four stand-ins of the loader's button
// size show where the view puts whatever it loads.
TEST_F(CreationViewsTest, TheFreePlacementViewsButtonsEachStandApartToBePressed) {
    StartCreating();
    // An ASSERT that fails inside StartCreating returns only from there, so the test has to stop
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    const std::string view = CreationObjects::TemplatePlacementView;
    engine::Transform& content = Find(view + "/Buttons/Content");
    for (const char* name : {"Box", "Stack", "Sign", "Ring"}) {
        engine::Handle<engine::GameObject> button =
            engine::CreateUiObject(name, content.GetGameObject());
        button->GetComponent<engine::RectTransform>()->SetSizeDelta({48.0f, 48.0f});
    }
    Find(view).GetGameObject().GetComponent<engine::View>()->Show();
    // Measures the rectangles anew on each call, so they show the layout at that moment; it is
    // called only once the view has finished showing.
    const auto rects = [&] {
        std::vector<engine::Rect> result;
        for (int i = 0; i < content.ChildCount(); ++i) {
            engine::GameObject& child = content.GetChild(i)->GetGameObject();
            result.push_back(child.GetComponent<engine::RectTransform>()->GetScreenRect());
        }
        return result;
    };
    const auto apart = [](const std::vector<engine::Rect>& all) {
        for (size_t i = 0; i < all.size(); ++i) {
            // Starts after i, so each pair is compared once and no rectangle with itself: four
            // buttons make six pairs.
            for (size_t j = i + 1; j < all.size(); ++j) {
                if (all[i].Overlaps(all[j])) {
                    return false;
                }
            }
        }
        return true;
    };
    ASSERT_TRUE(Run([&] { return Shown(CreationObjects::TemplatePlacementView); }));
    EXPECT_TRUE(apart(rects())) << "the buttons overlap";
    // An empty list would pass the overlap check, so the count confirms that all four buttons, and
    // nothing else, were measured.
    EXPECT_EQ(rects().size(), 4u);
}

}  // namespace
}  // namespace trelk::testing
