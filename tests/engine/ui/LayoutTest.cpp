/*
 * Checks where layout components put their children: a fitter that holds a width-to-height ratio,
 * and a grid that arranges cells by corner, axis and constraint. Positions are turned into offsets
 * from the parent's upper-left corner, so expected values read like a page and do not depend on
 * where the parent stands. Some tests read the result straight after changing a setting. Others
 * resize the parent or change the children, then run a layout pass before measuring.
 */
#include "UiTestSupport.h"

#include "engine/ui/AspectRatioFitter.h"
#include "engine/ui/GridLayoutGroup.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

using testing::UiTest;

// The element's screen rectangle relative to the upper-left corner of `parent`'s, y downwards.
Rect FromTopLeft(const RectTransform& rect, const RectTransform& parent) {
    const Rect own = rect.GetScreenRect();
    const Rect outer = parent.GetScreenRect();
    // Screen y grows upwards, so the distance down is the difference of the top edges. A parent at
    // y 300, 200 high, has its top at 500; a child at y 325, 150 high, has its top at 475, which
    // gives 25.
    return {own.x - outer.x, outer.YMax() - own.YMax(), own.width, own.height};
}

TEST_F(UiTest, AspectRatioFitterKeepsTheRatioByEachMode) {
    struct Case {
        const char* name;
        AspectMode mode;
        float ratio;
        Vector2 childSize;  // before the fitter
        Rect expected;      // from the parent's upper-left corner
    };
    // The parent is 400 x 200; the child starts centred.
    const Case cases[] = {
        {"width sets height", AspectMode::WidthControlsHeight, 2.0f, {300, 50}, {50, 25, 300, 150}},
        {"height sets width", AspectMode::HeightControlsWidth, 0.5f, {80, 100}, {175, 50, 50, 100}},
        {"fits a square inside", AspectMode::FitInParent, 1.0f, {10, 10}, {100, 0, 200, 200}},
        {"fits a wide strip inside", AspectMode::FitInParent, 4.0f, {10, 10}, {0, 50, 400, 100}},
        {"envelopes with a square",
         AspectMode::EnvelopeParent,
         1.0f,
         {10, 10},
         {0, -100, 400, 400}},
    };
    // Ratio is width over height. Width 300 at ratio 2 gives height 150, and centring leaves (400
    // - 300) / 2 = 50 at the side and 25 above. Fitting a square inside 400 x 200 is limited by
    // the height, giving 200 x 200. Enveloping takes the larger side instead, giving 400 x 400,
    // whose top lies 100 above the parent's, hence y = -100.
    for (const Case& c : cases) {
        Handle<GameObject> parent = Box("Parent", Rect(100, 300, 400, 200), nullptr, false);
        Handle<GameObject> child = CreateUiObject("Child", *parent);
        auto& rect = *child->GetComponent<RectTransform>();
        // Set before the fitter exists, because the two "controls" modes keep one side of this
        // size and derive the other from it.
        rect.SetSizeDelta(c.childSize);
        auto fitter = child->AddComponent<AspectRatioFitter>();
        fitter->SetAspectRatio(c.ratio);
        fitter->SetMode(c.mode);
        // Measured with no layout pass in between, so a change of ratio or mode has to take effect
        // without one.
        const Rect got = FromTopLeft(rect, *parent->GetComponent<RectTransform>());
        EXPECT_TRUE(ApproxEqual(Vector2(got.x, got.y), Vector2(c.expected.x, c.expected.y), 1e-3f))
            << c.name << ": " << got;
        EXPECT_TRUE(ApproxEqual(got.Size(), c.expected.Size(), 1e-3f)) << c.name << ": " << got;
        Object::DestroyImmediate(parent);
    }
}

TEST_F(UiTest, LayoutPassFollowsTheParentsNewSize) {
    Handle<GameObject> parent = Box("Parent", Rect(0, 0, 400, 200), nullptr, false);
    Handle<GameObject> child = CreateUiObject("Picture", *parent);
    auto fitter = child->AddComponent<AspectRatioFitter>();
    fitter->SetAspectRatio(1.5f);
    fitter->SetMode(AspectMode::EnvelopeParent);
    parent->GetComponent<RectTransform>()->SetSizeDelta({100, 300});
    LayoutController::UpdateLayouts();
    // Enveloping 100 x 300 at ratio 1.5 needs a width of 300 * 1.5 = 450, since the parent's own
    // width of 100 would give a height of only 67.
    EXPECT_TRUE(ApproxEqual(child->GetComponent<RectTransform>()->Size(), {450, 300}, 1e-3f));
    // A disabled fitter fits no more: the stretched anchors alone follow the parent.
    fitter->SetEnabled(false);
    parent->GetComponent<RectTransform>()->SetSizeDelta({600, 100});
    LayoutController::UpdateLayouts();
    // The last fit left the child 350 wider than its parent (450 - 100) and equally high. With
    // stretched anchors that difference stays, so 600 + 350 = 950 and 100 + 0 = 100.
    EXPECT_TRUE(ApproxEqual(child->GetComponent<RectTransform>()->Size(), {950, 100}, 1e-3f));
}

class GridTest : public UiTest {
protected:
    // A 300 x 200 grid with 10 units of padding, 50 x 40 cells 10 apart across and 5 down.
    GridTest() {
        panel = Box("Grid", Rect(100, 500, 300, 200), nullptr, false);
        grid = panel->AddComponent<GridLayoutGroup>();
        grid->SetPadding({10, 10, 10, 10});
        grid->SetCellSize({50, 40});
        grid->SetSpacing({10, 5});
        // Seven cells leave the last row or column partly filled in the flexible layouts.
        for (int i = 0; i < 7; ++i) {
            cells.push_back(CreateUiObject("Cell" + std::to_string(i), *panel));
        }
        LayoutController::UpdateLayouts();
    }

    // Where each cell's upper-left corner sits, in cells from the grid's first one.
    std::vector<Vector2> Offsets() const {
        // Offsets are in layout units from the panel's corner, padding included, so a cell in the
        // first place reads {10, 10}.
        std::vector<Vector2> offsets;
        for (const auto& cell : cells) {
            // Inactive cells are left out, so an index in the result is a place among the active
            // cells and may differ from the index in `cells`.
            if (!cell->ActiveSelf()) {
                continue;
            }
            const Rect r = FromTopLeft(*cell->GetComponent<RectTransform>(),
                                       *panel->GetComponent<RectTransform>());
            offsets.emplace_back(r.x, r.y);
        }
        return offsets;
    }

    Handle<GameObject> panel;
    Handle<GridLayoutGroup> grid;
    std::vector<Handle<GameObject>> cells;
};

TEST_F(GridTest, PlacesCellsByCornerAxisAndConstraint) {
    struct Case {
        const char* name;
        GridCorner corner;
        GridAxis axis;
        GridConstraint constraint;
        // Zero means the constraint takes no count, and the grid's stored count is left alone.
        int count;
        TextAnchor alignment;
        // Columns first, then rows.
        GridShape shape;
        std::vector<Vector2> firstThree;  // upper-left corners of cells 0, 1, 2
    };
    // Padding leaves 280 x 180, and cells repeat every 60 across and 45 down. Four columns fit, as
    // 4 * 50 + 3 * 10 = 230 and a fifth would need 290; four rows fit, as 4 * 40 + 3 * 5 = 175.
    // From the right, the first cell takes the fourth column, at 10 + 3 * 60 = 190. Three centred
    // columns are 170 wide and three rows 130 high, so they start at 10 + 110 / 2 = 65 and 10 + 50
    // / 2 = 35.
    const Case cases[] = {
        {"rows of as many as fit",
         GridCorner::UpperLeft,
         GridAxis::Horizontal,
         GridConstraint::Flexible,
         0,
         TextAnchor::UpperLeft,
         {4, 2},
         {{10, 10}, {70, 10}, {130, 10}}},
        {"from the right",
         GridCorner::UpperRight,
         GridAxis::Horizontal,
         GridConstraint::Flexible,
         0,
         TextAnchor::UpperLeft,
         {4, 2},
         {{190, 10}, {130, 10}, {70, 10}}},
        {"columns first, from the bottom",
         GridCorner::LowerLeft,
         GridAxis::Vertical,
         GridConstraint::Flexible,
         0,
         TextAnchor::UpperLeft,
         {2, 4},
         {{10, 145}, {10, 100}, {10, 55}}},
        {"three columns, centred",
         GridCorner::UpperLeft,
         GridAxis::Horizontal,
         GridConstraint::FixedColumnCount,
         3,
         TextAnchor::MiddleCenter,
         {3, 3},
         {{65, 35}, {125, 35}, {185, 35}}},
        {"one row running past the side",
         GridCorner::UpperLeft,
         GridAxis::Horizontal,
         GridConstraint::FixedRowCount,
         1,
         TextAnchor::UpperLeft,
         {7, 1},
         {{10, 10}, {70, 10}, {130, 10}}},
    };
    for (const Case& c : cases) {
        // One grid serves all the cases, so each has to set every property it relies on; otherwise
        // it would inherit the previous case's value.
        grid->SetStartCorner(c.corner);
        grid->SetStartAxis(c.axis);
        grid->SetConstraint(c.constraint);
        if (c.count > 0) {
            grid->SetConstraintCount(c.count);
        }
        grid->SetChildAlignment(c.alignment);
        EXPECT_EQ(grid->Shape(), c.shape) << c.name;
        const auto offsets = Offsets();
        for (size_t i = 0; i < c.firstThree.size(); ++i) {
            EXPECT_TRUE(ApproxEqual(offsets[i], c.firstThree[i], 1e-3f))
                << c.name << " cell " << i << ": " << offsets[i];
        }
        // Cells keep the set size even when the single row of 410 runs past the 280 available.
        EXPECT_TRUE(ApproxEqual(cells[0]->GetComponent<RectTransform>()->Size(), {50, 40}))
            << c.name;
    }
}

TEST_F(GridTest, SkipsInactiveChildrenAndReportsTheSizeItNeeds) {
    grid->SetConstraint(GridConstraint::FixedRowCount);
    grid->SetConstraintCount(1);
    cells[1]->SetActive(false);
    LayoutController::UpdateLayouts();
    const auto offsets = Offsets();
    // Stops the test here on a wrong count, as the next check indexes the list.
    ASSERT_EQ(offsets.size(), 6u);
    EXPECT_TRUE(ApproxEqual(offsets[1], {70, 10})) << "cell 2 takes the place of the hidden one";
    // Six active cells with five gaps, plus 10 of padding on either side: 370 x 60. The hidden
    // cell takes no room.
    EXPECT_TRUE(ApproxEqual(grid->PreferredSize(), {6 * 50 + 5 * 10 + 20, 40 + 20}));
    // A cell added later is placed by the next layout pass.
    auto late = CreateUiObject("Late", *panel);
    LayoutController::UpdateLayouts();
    const Rect r =
        FromTopLeft(*late->GetComponent<RectTransform>(), *panel->GetComponent<RectTransform>());
    // It becomes the seventh active cell, at 10 + 6 * 60 = 370, beyond the panel's width of 300.
    EXPECT_TRUE(ApproxEqual(Vector2(r.x, r.y), {370, 10})) << r;
}

}  // namespace
}  // namespace engine
