/*
 * Checks a scrolling list that keeps cell objects only for the rows in view and reuses them as it
 * moves. The list asks a delegate for the number of cells, their sizes and a filled cell for an
 * index; the delegate in turn asks the list for a reusable cell and writes the label into it. The
 * fixture shows 100 cells of 50 in a viewport 400 wide and 200 high, and the tests then scroll,
 * jump, reload or drag it. Changes to the delegate's data are followed by a reload before the
 * result is checked.
 */
#include "UiTestSupport.h"

#include "engine/ui/ListCellView.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using testing::UiTest;

class LabelCell : public ListCellView {
public:
    std::string label;
};

// Cells of fixed or alternating sizes whose views show "Item <i>".
class ListDelegate : public IListViewDelegate {
public:
    int GetNumberOfCells(RecyclingListView&) override { return count; }
    float GetCellViewSize(RecyclingListView&, int index) override {
        return alternate ? (index % 2 == 0 ? 70.0f : 30.0f) : 50.0f;
    }
    ListCellView* GetCellView(RecyclingListView& list, int index) override {
        ++requests;
        // The list hands back a parked cell of this identifier when it has one and otherwise calls
        // the function to build it. That function makes a LabelCell, which the cast below relies
        // on.
        Handle<ListCellView> cell = list.GetCellView("label", [](Transform& content) {
            Handle<GameObject> object = CreateUiObject("Cell", &content);
            object->AddComponent<UiImage>();
            return Handle<ListCellView>(object->AddComponent<LabelCell>());
        });
        // Written on every request, because a reused cell still carries the label of its former
        // index.
        static_cast<LabelCell&>(*cell).label = "Item " + std::to_string(index);
        return cell.Get();
    }
    int count = 100;
    bool alternate = false;
    int requests = 0;
};

class ListViewTest : public UiTest {
protected:
    ListViewTest() {
        Handle<GameObject> viewport = Box("List", Rect(0, 0, 400, 200));
        list = viewport->AddComponent<RecyclingListView>();
        // The list keeps this pointer and asks it again on later reloads, so the delegate has to
        // stay alive while the list uses it.
        list->SetDelegate(&source);
        list->ReloadData();
    }
    // The labels of the visible cells, in index order.
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (ListCellView* cell : list->ActiveCellViews()) {
            labels.push_back(static_cast<LabelCell*>(cell)->label);
            // Catches a cell that was moved to a new index without being refilled, in each test
            // that reads the labels.
            EXPECT_EQ(static_cast<LabelCell*>(cell)->label,
                      "Item " + std::to_string(cell->DataIndex()));
        }
        return labels;
    }

    ListDelegate source;
    Handle<RecyclingListView> list;
};

TEST_F(ListViewTest, OnlyVisibleCellsExist) {
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Item 0", "Item 1", "Item 2", "Item 3"}));
    EXPECT_EQ(list->CreatedCellCount(), 4);
    EXPECT_FLOAT_EQ(list->ContentSize(), 5000.0f);
    // The scroll range is the content less the viewport: 5000 - 200 = 4800.
    EXPECT_FLOAT_EQ(list->ScrollSize(), 4800.0f);
    const Rect first = list->GetActiveCellView(0)->GetRectTransform().GetScreenRect();
    // Screen y grows upwards, so the first cell's lower edge is at 200 - 50 = 150.
    EXPECT_FLOAT_EQ(first.y, 150.0f);
    EXPECT_FLOAT_EQ(first.height, 50.0f);
    EXPECT_FLOAT_EQ(first.width, 400.0f);
}

TEST_F(ListViewTest, ScrollingParksAndRefillsCells) {
    // The viewport now covers 125 to 325, cutting through cells 2 and 6, so five cells are needed
    // where four were before.
    list->SetScrollPosition(125.0f);
    EXPECT_EQ(Labels(),
              (std::vector<std::string>{"Item 2", "Item 3", "Item 4", "Item 5", "Item 6"}));
    EXPECT_EQ(list->CreatedCellCount(), 5) << "two cells reused, one more made";
    EXPECT_EQ(list->ParkedCellCount(), 0);
    const Rect second = list->GetActiveCellView(2)->GetRectTransform().GetScreenRect();
    EXPECT_FLOAT_EQ(second.y, 175.0f);  // its top at 200 + 125 - 100

    list->SetScrollPosition(1000.0f);
    EXPECT_EQ(list->StartVisibleIndex(), 20);
    // Cell 24 starts at 1200, exactly where the viewport ends, and is not counted as visible.
    EXPECT_EQ(list->EndVisibleIndex(), 23);
    EXPECT_EQ(list->CreatedCellCount(), 5) << "far scrolls only reuse";
    EXPECT_EQ(list->ParkedCellCount(), 1);
    for (ListCellView* cell : list->ActiveCellViews()) {
        EXPECT_TRUE(cell->GetGameObject().ActiveSelf());
    }
}

TEST_F(ListViewTest, JumpToIndexStopsAtTheEnd) {
    list->JumpToDataIndex(50);
    EXPECT_FLOAT_EQ(list->ScrollPosition(), 2500.0f);
    EXPECT_EQ(Labels().front(), "Item 50");
    list->JumpToDataIndex(50, 0.5f, 0.5f);  // cell centre at viewport centre
    EXPECT_FLOAT_EQ(list->ScrollPosition(), 2500.0f - 100.0f + 25.0f);
    // Cell 99 starts at 4950, past the scroll range, so the jump stops at 4800 with that cell at
    // the bottom.
    list->JumpToDataIndex(99);
    EXPECT_FLOAT_EQ(list->ScrollPosition(), 4800.0f);
    EXPECT_EQ(Labels().back(), "Item 99");
    EXPECT_FLOAT_EQ(list->NormalizedScrollPosition(), 1.0f);
}

TEST_F(ListViewTest, ReloadAsksTheDelegateAgain) {
    list->SetScrollPosition(300.0f);
    source.count = 3;
    list->ReloadData();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Item 0", "Item 1", "Item 2"}));
    // Three cells take 150, less than the viewport's 200, so there is nothing to scroll and the
    // old position of 300 can't be kept.
    EXPECT_FLOAT_EQ(list->ScrollSize(), 0.0f);
    // Cells no longer needed are parked for reuse, not destroyed.
    EXPECT_EQ(list->ParkedCellCount(), list->CreatedCellCount() - 3);

    source.count = 10;
    source.alternate = true;  // 70, 30, 70, 30 ...
    list->SetSpacing(10.0f);
    list->ReloadData();
    EXPECT_FLOAT_EQ(list->GetCellOffset(3), 70 + 30 + 70 + 3 * 10.0f);
    EXPECT_EQ(list->EndVisibleIndex(), 2) << "cell 3 starts where the viewport ends";
}

TEST_F(ListViewTest, DraggingScrollsWithTheFinger) {
    // Without this the list could coast on after release and miss the exact positions below.
    list->SetInertia(false);
    TouchPath({{200, 100}, {200, 115}, {200, 165}, {200, 215}});
    // The finger travels 115, but the first 15 only start the drag; scrolling counts from 215 -
    // 115 = 100. Moving up the screen scrolls towards later items.
    EXPECT_FLOAT_EQ(list->ScrollPosition(), 100.0f) << "from where the drag began";
    EXPECT_EQ(Labels().front(), "Item 2");
    TouchPath({{200, 100}, {200, 90}, {200, 0}, {200, -500}});
    EXPECT_FLOAT_EQ(list->ScrollPosition(), 0.0f) << "clamped at the start";
}

TEST_F(ListViewTest, InertiaCarriesOnAndDiesDown) {
    TouchPath({{200, 100}, {200, 115}, {200, 165}, {200, 215}});
    const float released = list->ScrollPosition();
    EXPECT_GT(list->Velocity(), 0.0f);
    Step(60);
    EXPECT_GT(list->ScrollPosition(), released);
    // An exact zero: the motion has to stop fully, not just become slow, and the position must
    // then hold still.
    EXPECT_EQ(list->Velocity(), 0.0f);
    const float settled = list->ScrollPosition();
    Step(5);
    EXPECT_EQ(list->ScrollPosition(), settled);
}

TEST_F(ListViewTest, HorizontalListScrollsLeftToRight) {
    list->SetOrientation(ListOrientation::Horizontal);
    EXPECT_EQ(list->EndVisibleIndex(), 7);  // 400 wide, 50 per cell
    list->SetScrollPosition(60.0f);
    EXPECT_EQ(list->StartVisibleIndex(), 1);
    const Rect cell = list->GetActiveCellView(1)->GetRectTransform().GetScreenRect();
    // Cell 1 starts at 50 in the content, so after scrolling by 60 its left edge is 10 outside the
    // viewport.
    EXPECT_FLOAT_EQ(cell.x, -10.0f);
    EXPECT_FLOAT_EQ(cell.height, 200.0f);
}

}  // namespace
}  // namespace engine
