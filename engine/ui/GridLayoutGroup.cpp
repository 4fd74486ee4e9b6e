/*
 * Places the active children of a rectangle in equal cells. Each setter stores its value and lays
 * out at once when the grid is active; otherwise the values wait until it is enabled. ApplyLayout
 * gathers the children, asks ShapeFor for columns and rows, places the whole block by its
 * alignment, then turns each child's index into a cell. PreferredSize uses the same shape, so it
 * measures the block that ApplyLayout would build.
 */
#include "engine/ui/GridLayoutGroup.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Tolerates rounding, so that a child already in place is not written again on every layout pass.
bool NearlyEqual(Vector2 a, Vector2 b) {
    return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f;
}

// Rounds up, for a >= 0 and b > 0: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
int CeilDiv(int a, int b) {
    return (a + b - 1) / b;
}

// Horizontal and vertical share of the free space before the block (0 left/top .. 1 right/bottom).
Vector2 AlignmentOf(TextAnchor anchor) {
    // Relies on TextAnchor listing its values row by row, three to a row: index 5 gives (1.0,
    // 0.5), the right edge at middle height.
    const auto index = static_cast<int>(anchor);
    return {static_cast<float>(index % 3) * 0.5f, static_cast<float>(index / 3) * 0.5f};
}
}  // namespace

void GridLayoutGroup::SetPadding(RectOffset padding) {
    _padding = padding;
    ApplyIfActive();
}
void GridLayoutGroup::SetCellSize(Vector2 size) {
    // A negative size becomes 0; spacing, by contrast, is stored as given and may be negative,
    // which makes cells overlap.
    _cellSize = {std::max(size.x, 0.0f), std::max(size.y, 0.0f)};
    ApplyIfActive();
}
void GridLayoutGroup::SetSpacing(Vector2 spacing) {
    _spacing = spacing;
    ApplyIfActive();
}
void GridLayoutGroup::SetStartCorner(GridCorner corner) {
    _startCorner = corner;
    ApplyIfActive();
}
void GridLayoutGroup::SetStartAxis(GridAxis axis) {
    _startAxis = axis;
    ApplyIfActive();
}
void GridLayoutGroup::SetChildAlignment(TextAnchor alignment) {
    _childAlignment = alignment;
    ApplyIfActive();
}
void GridLayoutGroup::SetConstraint(GridConstraint constraint) {
    _constraint = constraint;
    ApplyIfActive();
}
void GridLayoutGroup::SetConstraintCount(int count) {
    _constraintCount = std::max(1, count);
    ApplyIfActive();
}

std::vector<RectTransform*> GridLayoutGroup::Children() const {
    std::vector<RectTransform*> children;
    const Transform& t = GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
        GameObject& child = t.GetChild(i)->GetGameObject();
        // An inactive child takes no cell, so the ones after it move up and close the gap.
        if (!child.ActiveSelf()) {
            continue;
        }
        if (auto rect = child.GetComponent<RectTransform>()) {
            children.push_back(rect.Get());
        }
    }
    return children;
}

GridShape GridLayoutGroup::ShapeFor(int count) const {
    if (count <= 0) {
        return {};
    }
    int columns = 1;
    int rows = 1;
    switch (_constraint) {
        case GridConstraint::FixedColumnCount:
            columns = _constraintCount;
            rows = CeilDiv(count, columns);
            break;
        case GridConstraint::FixedRowCount:
            rows = _constraintCount;
            columns = CeilDiv(count, rows);
            break;
        case GridConstraint::Flexible: {
            // As many cells along the start axis as fit inside the padding.
            const Rect r = GetRectTransform().GetRect();
            const bool horizontal = _startAxis == GridAxis::Horizontal;
            const float space = horizontal ? r.width - _padding.left - _padding.right
                                           : r.height - _padding.top - _padding.bottom;
            const float step = horizontal ? _cellSize.x + _spacing.x : _cellSize.y + _spacing.y;
            // n cells have only n - 1 gaps, so one spacing is added to the space before dividing:
            // 320 units with cells of 100 and spacing 10 give 330 / 110 = 3. The 0.001 keeps an
            // exact fit from being rounded down to one cell fewer. A step of 0 or less cannot be
            // divided by, so all children go in one line.
            int fit = step > 0.0f
                          ? static_cast<int>(std::floor(
                                (space + (horizontal ? _spacing.x : _spacing.y) + 0.001f) / step))
                          : count;
            // A rectangle narrower than one cell still gets one, which also keeps CeilDiv from
            // dividing by zero.
            fit = std::max(1, fit);
            if (horizontal) {
                columns = fit;
                rows = CeilDiv(count, columns);
            } else {
                rows = fit;
                columns = CeilDiv(count, rows);
            }
            break;
        }
    }
    // Cells used along each side (a fixed count larger than the children leaves none empty).
    if (_startAxis == GridAxis::Horizontal) {
        // The side along the start axis is settled first and the other follows from it, so a fixed
        // count on the other side is an upper bound. With 4 fixed rows, 5 children and a
        // horizontal axis, columns are 2 and rows become 3.
        columns = std::min(columns, count);
        rows = CeilDiv(count, columns);
    } else {
        rows = std::min(rows, count);
        columns = CeilDiv(count, rows);
    }
    return {columns, rows};
}

GridShape GridLayoutGroup::Shape() const {
    return ShapeFor(static_cast<int>(Children().size()));
}

Vector2 GridLayoutGroup::PreferredSize() const {
    const GridShape shape = Shape();
    // Without children the span is 0 rather than minus one spacing, leaving just the padding.
    // Three cells of 100 with spacing 10 span 320.
    auto span = [](int cells, float cell, float spacing) {
        return cells > 0
                   ? static_cast<float>(cells) * cell + static_cast<float>(cells - 1) * spacing
                   : 0.0f;
    };
    return {span(shape.columns, _cellSize.x, _spacing.x) + _padding.left + _padding.right,
            span(shape.rows, _cellSize.y, _spacing.y) + _padding.top + _padding.bottom};
}

void GridLayoutGroup::ApplyLayout() {
    const std::vector<RectTransform*> children = Children();
    const auto count = static_cast<int>(children.size());
    if (count == 0) {
        return;
    }
    const GridShape shape = ShapeFor(count);
    const Rect r = GetRectTransform().GetRect();
    const Vector2 required(static_cast<float>(shape.columns) * _cellSize.x +
                               static_cast<float>(shape.columns - 1) * _spacing.x,
                           static_cast<float>(shape.rows) * _cellSize.y +
                               static_cast<float>(shape.rows - 1) * _spacing.y);
    // Alignment shares out the space the block leaves free: 300 units inside a left padding of 10,
    // with a block of 210 centred, start at 10 + 90 * 0.5 = 55. When the block is too large the
    // free space is negative, and a centred block overflows evenly on both sides.
    const Vector2 alignment = AlignmentOf(_childAlignment);
    // Offsets of the block from the rectangle's upper-left corner (y grows downwards).
    const float startX =
        _padding.left + (r.width - _padding.left - _padding.right - required.x) * alignment.x;
    const float startY =
        _padding.top + (r.height - _padding.top - _padding.bottom - required.y) * alignment.y;
    const bool fromRight =
        _startCorner == GridCorner::UpperRight || _startCorner == GridCorner::LowerRight;
    const bool fromBottom =
        _startCorner == GridCorner::LowerLeft || _startCorner == GridCorner::LowerRight;

    for (int i = 0; i < count; ++i) {
        int column = 0;
        int row = 0;
        if (_startAxis == GridAxis::Horizontal) {
            column = i % shape.columns;
            row = i / shape.columns;
        } else {
            row = i % shape.rows;
            column = i / shape.rows;
        }
        // Mirroring the cell keeps the filling order but starts it at the other side: in 3 columns
        // child 0 goes to column 2, and a part-filled last row leaves its gap on the left.
        if (fromRight) {
            column = shape.columns - 1 - column;
        }
        if (fromBottom) {
            row = shape.rows - 1 - row;
        }
        const float x = startX + static_cast<float>(column) * (_cellSize.x + _spacing.x);
        const float y = startY + static_cast<float>(row) * (_cellSize.y + _spacing.y);
        RectTransform& child = *children[static_cast<size_t>(i)];
        const Vector2 topLeft(0.0f, 1.0f);
        // With both anchors on one point the size delta is the child's full size, so the cell size
        // can be written to it directly.
        if (child.AnchorMin() != topLeft || child.AnchorMax() != topLeft) {
            child.SetAnchors(topLeft, topLeft);
        }
        if (!NearlyEqual(child.SizeDelta(), _cellSize)) {
            child.SetSizeDelta(_cellSize);
        }
        const Vector2 pivot = child.Pivot();
        // Anchored positions grow upwards while y here grows downwards, hence the minus signs. The
        // position is that of the pivot: a centred pivot in a 100 by 100 cell at (0, 0) gives (50,
        // -50).
        const Vector2 position(x + pivot.x * _cellSize.x, -y - (1.0f - pivot.y) * _cellSize.y);
        if (!NearlyEqual(child.AnchoredPosition(), position)) {
            child.SetAnchoredPosition(position);
        }
    }
}

}  // namespace engine
