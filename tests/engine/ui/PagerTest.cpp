/*
 * These tests drive a pager of three pages by scripted touches and by direct calls, then check
 * where it comes to rest and what it reports. The fixture builds the pages and logs two events: a
 * change of page, and the end of the movement. A drag or a call picks the target page first, and
 * the snap then takes several frames to reach it. Tests therefore check the change at once and
 * step the loop before they check the final position.
 */
#include "UiTestSupport.h"

#include "engine/ui/PagedScroller.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

using testing::UiTest;

class PagerTest : public UiTest {
protected:
    // The viewport is 300 x 200 at the screen's lower-left corner, so page n rests at scroll
    // position 300 n. Both subscriptions are made before the first frame, which means that events
    // from the initial layout would be logged too.
    PagerTest() {
        Handle<GameObject> viewport = Box("Pager", Rect(0, 0, 300, 200));
        pager = viewport->AddComponent<PagedScroller>();
        for (int i = 0; i < 3; ++i) {
            Handle<GameObject> page =
                CreateUiObject("Page" + std::to_string(i), pager->Content().GetGameObject());
            page->AddComponent<UiImage>();
        }
        engine::testing::KeepConnection(
            pager->onPageChanged.Subscribe([this](int page) { changes.push_back(page); }));
        engine::testing::KeepConnection(
            pager->onPageSettled.Subscribe([this](int page) { settles.push_back(page); }));
        Step();  // Start lays the pages out
    }

    // A slow drag (10 units a frame) by `distance` (negative: to the left), then released.
    void SlowDrag(float distance) {
        // The path runs 10 units beyond the distance: -200 gives 21 moves, from x = 140 down to x
        // = -60. At 0.1 s a frame the speed is 100 units a second.
        std::vector<Vector2> path{{150, 100}};
        const float direction = distance < 0 ? -1.0f : 1.0f;
        for (float moved = 10; moved <= std::abs(distance) + 10; moved += 10) {
            path.emplace_back(150 + direction * moved, 100);
        }
        TouchPath(path);
    }

    Handle<PagedScroller> pager;
    std::vector<int> changes;
    std::vector<int> settles;
};

TEST_F(PagerTest, PagesLieSideBySide) {
    EXPECT_EQ(pager->PageCount(), 3);
    EXPECT_EQ(pager->CurrentPage(), 0);
    const Rect second = pager->Content()
                            .GetTransform()
                            .GetChild(1)
                            ->GetGameObject()
                            .GetComponent<RectTransform>()
                            ->GetScreenRect();
    EXPECT_FLOAT_EQ(second.x, 300.0f);
    EXPECT_FLOAT_EQ(second.width, 300.0f);
    EXPECT_FLOAT_EQ(second.height, 200.0f);
}

TEST_F(PagerTest, SnapsToTheNearestPageAndReportsTheChangeOnce) {
    // The change is reported on release, while the snap is still running.
    SlowDrag(-200);  // two thirds of the way to page 1
    EXPECT_EQ(changes, (std::vector<int>{1}));
    EXPECT_EQ(pager->CurrentPage(), 1);
    EXPECT_TRUE(pager->IsSnapping());
    // Frames last 0.1 s, so two would reach only 0.2 s and the third passes the end of the snap.
    Step(3);  // the 0.25 s snap
    EXPECT_FALSE(pager->IsSnapping());
    EXPECT_FLOAT_EQ(pager->ScrollPosition(), 300.0f);
    EXPECT_EQ(settles, (std::vector<int>{1}));
    EXPECT_EQ(changes, (std::vector<int>{1}));
    const Rect second = pager->Content()
                            .GetTransform()
                            .GetChild(1)
                            ->GetGameObject()
                            .GetComponent<RectTransform>()
                            ->GetScreenRect();
    EXPECT_FLOAT_EQ(second.x, 0.0f) << "page 1 fills the viewport";
}

TEST_F(PagerTest, ShortDragSnapsBackWithoutAChange) {
    // A third of a page is nearer to page 0. The pager still reports that it settled, though no
    // change is reported.
    SlowDrag(-100);
    Step(3);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(pager->CurrentPage(), 0);
    EXPECT_FLOAT_EQ(pager->ScrollPosition(), 0.0f);
    EXPECT_EQ(settles, (std::vector<int>{0}));
}

TEST_F(PagerTest, QuickFlickTurnsOnePage) {
    pager->SetFlickVelocity(500.0f);
    // The last moves cover 60 units in 0.1 s, above the threshold of 500. The whole path is 135
    // units, or 0.45 of a page, so distance alone would leave the pager on page 0.
    TouchPath({{250, 100}, {235, 100}, {175, 100}, {115, 100}});  // 600 units a second
    EXPECT_EQ(changes, (std::vector<int>{1}));
    Step(3);
    EXPECT_FLOAT_EQ(pager->ScrollPosition(), 300.0f);
}

TEST_F(PagerTest, GoToPageRefusesPagesThatDoNotExist) {
    // Valid pages are 0 to 2. A refused call returns false and reports no change.
    EXPECT_FALSE(pager->GoToPage(3));
    EXPECT_FALSE(pager->GoToPage(-1));
    EXPECT_TRUE(changes.empty());
    // Passing false skips the snap: the position is already 2 x 300 without a frame being run.
    EXPECT_TRUE(pager->GoToPage(2, false));
    EXPECT_FLOAT_EQ(pager->ScrollPosition(), 600.0f);
    EXPECT_EQ(changes, (std::vector<int>{2}));
    // Page 2 is the last one, and the pager does not wrap round to page 0.
    EXPECT_FALSE(pager->NextPage());
    EXPECT_TRUE(pager->PreviousPage());
    Step(3);
    EXPECT_EQ(changes, (std::vector<int>{2, 1}));
    EXPECT_FLOAT_EQ(pager->ScrollPosition(), 300.0f);
}

}  // namespace
}  // namespace engine
