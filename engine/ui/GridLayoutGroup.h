#pragma once
// Lays its active children out in a grid of equal cells, in sibling order: rows filled first
// (StartAxis Horizontal) or columns, from the start corner, as many cells to a row as fit the
// rectangle inside the padding (Flexible) or a fixed number of columns or rows. The block of
// cells sits in the rectangle by `childAlignment`. Each child is anchored at the parent's
// upper-left corner and given the cell's size (its pivot is kept). A row of sticker cells is a
// grid with one fixed row; a menu page a grid of fixed columns.

#include "engine/base/math.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/Text.h"

#include <vector>

namespace engine {

struct RectOffset {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    friend bool operator==(const RectOffset&, const RectOffset&) = default;
};

enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

struct GridShape {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const GridShape&, const GridShape&) = default;
};

class GridLayoutGroup final : public LayoutController {
public:
    [[nodiscard]] RectOffset Padding() const { return _padding; }
    void SetPadding(RectOffset padding);
    [[nodiscard]] Vector2 CellSize() const { return _cellSize; }
    void SetCellSize(Vector2 size);
    [[nodiscard]] Vector2 Spacing() const { return _spacing; }
    void SetSpacing(Vector2 spacing);
    [[nodiscard]] GridCorner StartCorner() const { return _startCorner; }
    void SetStartCorner(GridCorner corner);
    [[nodiscard]] GridAxis StartAxis() const { return _startAxis; }
    void SetStartAxis(GridAxis axis);
    [[nodiscard]] TextAnchor ChildAlignment() const { return _childAlignment; }
    void SetChildAlignment(TextAnchor alignment);
    [[nodiscard]] GridConstraint Constraint() const { return _constraint; }
    void SetConstraint(GridConstraint constraint);
    // Columns (FixedColumnCount) or rows (FixedRowCount); at least 1.
    [[nodiscard]] int ConstraintCount() const { return _constraintCount; }
    void SetConstraintCount(int count);

    // The columns and rows the children take now.
    [[nodiscard]] GridShape Shape() const;
    // The rectangle's size that holds every child with the padding (for a content rectangle that
    // grows with its children).
    [[nodiscard]] Vector2 PreferredSize() const;

    void ApplyLayout() override;

private:
    [[nodiscard]] std::vector<RectTransform*> Children() const;
    [[nodiscard]] GridShape ShapeFor(int count) const;

    RectOffset _padding;
    Vector2 _cellSize{100.0f, 100.0f};
    Vector2 _spacing;
    GridCorner _startCorner = GridCorner::UpperLeft;
    GridAxis _startAxis = GridAxis::Horizontal;
    TextAnchor _childAlignment = TextAnchor::UpperLeft;
    GridConstraint _constraint = GridConstraint::Flexible;
    int _constraintCount = 2;
};

}  // namespace engine
