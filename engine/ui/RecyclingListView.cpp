/*
 * Keeps two parallel tables, _sizes and _offsets, that hold each cell's length and start along the
 * scroll axis, and turns the scroll position into a range of indices by searching them. ReloadData
 * fills the tables from the delegate. Afterwards a drag, a jump or inertia goes through
 * SetScrollPosition, which clamps, moves the content rectangle, swaps cells and raises the event.
 * Cells move between _active, keyed by data index, and _parked, keyed by identifier. The tables
 * must be rebuilt before anything that depends on the content length, and the content laid out
 * after _scroll changes.
 */
#include "engine/ui/RecyclingListView.h"

#include "engine/base/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/ListCellView.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {

void RecyclingListView::Awake() {
    RequireRectTransform(GetGameObject());
    if (!GetComponent<RectMask>()) {
        GetGameObject().AddComponent<RectMask>();
    }
    Content();
}

// Exactly one of the two members holds the delegate. The tables stay as they are until ReloadData
// asks the new delegate for counts and sizes.
void RecyclingListView::SetDelegate(IListViewDelegate* delegate) {
    _delegateHandle = Handle<IListViewDelegate>(delegate);
    _delegateRaw = _delegateHandle ? nullptr : delegate;
}

// When a delegate held by handle is destroyed, this falls back to _delegateRaw, which is null in
// that case, so callers see no delegate.
IListViewDelegate* RecyclingListView::Delegate() const {
    return _delegateHandle ? _delegateHandle.Get() : _delegateRaw;
}

RectTransform& RecyclingListView::Viewport() const {
    return RequireRectTransform(GetGameObject());
}

RectTransform& RecyclingListView::Content() {
    // _content has to be assigned before LayoutContent runs, because that method dereferences it.
    if (!_content) {
        Handle<GameObject> object = GameObject::Create("Content", GetTransform());
        _content = Handle<RectTransform>(&RequireRectTransform(*object));
        LayoutContent();
    }
    return *_content;
}

void RecyclingListView::SetOrientation(ListOrientation orientation) {
    _orientation = orientation;
    ReloadData(NormalizedScrollPosition());
}

void RecyclingListView::SetSpacing(float spacing) {
    // A negative spacing could make cell starts run backwards, and the binary searches in
    // RefreshVisible rely on them never decreasing.
    _spacing = std::max(0.0f, spacing);
    // The argument is worked out from the old tables before ReloadData replaces them, so the list
    // stays at the same fraction of its length.
    ReloadData(NormalizedScrollPosition());
}

void RecyclingListView::SetPadding(float start, float end) {
    _paddingStart = std::max(0.0f, start);
    _paddingEnd = std::max(0.0f, end);
    ReloadData(NormalizedScrollPosition());
}

float RecyclingListView::AxisValue(Vector2 v) const {
    return _orientation == ListOrientation::Vertical ? v.y : v.x;
}

float RecyclingListView::ViewportSize() const {
    return AxisValue(Viewport().GetRect().Size());
}

// Spacing lies only between cells, so the last cell is followed by the end padding alone.
float RecyclingListView::ContentSize() const {
    if (_sizes.empty()) {
        return _paddingStart + _paddingEnd;
    }
    return _offsets.back() + _sizes.back() + _paddingEnd;
}

float RecyclingListView::ScrollSize() const {
    return std::max(0.0f, ContentSize() - ViewportSize());
}

// Content that fits in the viewport has no range to divide by and reads as position 0.
float RecyclingListView::NormalizedScrollPosition() const {
    const float range = ScrollSize();
    return range > 0.0f ? _scroll / range : 0.0f;
}

// An index out of range also gives 0, which is a valid offset for the first cell when there is no
// start padding.
float RecyclingListView::GetCellOffset(int dataIndex) const {
    if (dataIndex < 0 || dataIndex >= NumberOfCells()) {
        return 0.0f;
    }
    return _offsets[static_cast<size_t>(dataIndex)];
}

// Offsets are running sums. With a start padding of 10, a spacing of 2 and cells of 30 and 40,
// they are 10 and 42; an end padding of 5 then makes ContentSize 42 + 40 + 5 = 87.
void RecyclingListView::Rebuild() {
    _sizes.clear();
    _offsets.clear();
    IListViewDelegate* source = Delegate();
    const int count = source != nullptr ? std::max(0, source->GetNumberOfCells(*this)) : 0;
    float offset = _paddingStart;
    for (int i = 0; i < count; ++i) {
        const float size = std::max(0.0f, source->GetCellViewSize(*this, i));
        _offsets.push_back(offset);
        _sizes.push_back(size);
        offset += size + _spacing;
    }
}

// The content is pinned to the viewport's starting edge and stretched across the other axis, where
// a size delta of 0 means the full width or height. Since y points up, a vertical list scrolls on
// by raising the content by _scroll, while a horizontal one moves it left by the same amount.
void RecyclingListView::LayoutContent() {
    RectTransform& rect = *_content;
    const float length = ContentSize();
    if (_orientation == ListOrientation::Vertical) {
        rect.SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
        rect.SetPivot({0.5f, 1.0f});
        rect.SetSizeDelta({0.0f, length});
        rect.SetAnchoredPosition({0.0f, _scroll});
    } else {
        rect.SetAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
        rect.SetPivot({0.0f, 0.5f});
        rect.SetSizeDelta({length, 0.0f});
        rect.SetAnchoredPosition({-_scroll, 0.0f});
    }
}

// Uses the same anchoring as LayoutContent, but within the content, so a cell's position depends
// only on its offset. Scrolling moves the content and never has to place the visible cells again.
void RecyclingListView::PlaceCell(ListCellView& cell, int index) {
    RectTransform& rect = cell.GetRectTransform();
    const float size = _sizes[static_cast<size_t>(index)];
    const float offset = _offsets[static_cast<size_t>(index)];
    if (_orientation == ListOrientation::Vertical) {
        rect.SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
        rect.SetPivot({0.5f, 1.0f});
        rect.SetSizeDelta({0.0f, size});
        rect.SetAnchoredPosition({0.0f, -offset});
    } else {
        rect.SetAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
        rect.SetPivot({0.0f, 0.5f});
        rect.SetSizeDelta({size, 0.0f});
        rect.SetAnchoredPosition({offset, 0.0f});
    }
}

// Leaves _active alone: the caller must drop the cell's entry there, or the same view could be
// shown at one index and handed out for another.
void RecyclingListView::Park(ListCellView& cell) {
    cell._dataIndex = -1;
    cell.GetGameObject().SetActive(false);
    _parked[cell._cellIdentifier].push_back(Handle<ListCellView>(&cell));
}

int RecyclingListView::ParkedCellCount() const {
    int count = 0;
    for (const auto& [identifier, cells] : _parked) {
        count += static_cast<int>(
            std::count_if(cells.begin(), cells.end(), [](const auto& cell) { return bool(cell); }));
    }
    return count;
}

Handle<ListCellView> RecyclingListView::GetCellView(const std::string& identifier,
                                                    const CellFactory& create) {
    auto& parked = _parked[identifier];
    // Handles whose cell has been destroyed are discarded on the way to a live one.
    while (!parked.empty()) {
        Handle<ListCellView> cell = parked.back();
        parked.pop_back();
        if (cell) {
            cell->GetGameObject().SetActive(true);
            return cell;
        }
    }
    if (!create) {
        return {};
    }
    Handle<ListCellView> cell = create(Content().GetTransform());
    if (cell) {
        // Park files the cell under this identifier later, so it must be set before the cell is
        // first shown.
        cell->_cellIdentifier = identifier;
        RequireRectTransform(cell->GetGameObject());
        ++_createdCount;
    }
    return cell;
}

// Brings the active cells in line with _scroll and the viewport length. With cells of 50, no
// spacing or padding, a scroll of 50 and a viewport of 100, cell 0 ends exactly at 50 and is out,
// cells 1 and 2 are in, and cell 3 starts at 150 and is out.
void RecyclingListView::RefreshVisible() {
    Content();
    const int count = NumberOfCells();
    const float start = _scroll;
    const float end = _scroll + ViewportSize();
    // With -1 and -2 the range is empty: every active index is greater than last and gets parked,
    // and the loop that requests cells does not run.
    int first = -1;
    int last = -2;
    if (count > 0 && end > start) {
        // Cells in order: the first whose end passes the viewport's start, the last whose start
        // lies before the viewport's end.
        int lo = 0;
        int hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (_offsets[static_cast<size_t>(mid)] + _sizes[static_cast<size_t>(mid)] > start) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        first = lo;
        lo = 0;
        hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (_offsets[static_cast<size_t>(mid)] < end) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        last = lo - 1;
        // Happens when the viewport shows only padding or a gap between cells.
        if (first > last) {
            first = -1;
            last = -2;
        }
    }
    _firstVisible = first;
    _lastVisible = last;

    // Cells that leave are parked before new ones are requested, so the delegate can reuse them in
    // the same pass.
    for (auto it = _active.begin(); it != _active.end();) {
        if (!it->second) {
            it = _active.erase(it);
        } else if (it->first < first || it->first > last) {
            Park(*it->second);
            it = _active.erase(it);
        } else {
            ++it;
        }
    }
    IListViewDelegate* source = Delegate();
    if (source == nullptr) {
        return;
    }
    for (int i = first; i <= last && i >= 0; ++i) {
        if (_active.count(i) != 0) {
            continue;
        }
        ListCellView* cell = source->GetCellView(*this, i);
        // The index stays out of _active, so the delegate is asked again on the next refresh.
        if (cell == nullptr) {
            continue;
        }
        cell->_dataIndex = i;
        if (!cell->GetGameObject().ActiveSelf()) {
            cell->GetGameObject().SetActive(true);
        }
        PlaceCell(*cell, i);
        _active[i] = Handle<ListCellView>(cell);
    }
}

// Every cell is parked first, which lets the delegate refill the existing views. ScrollSize is
// only valid for the new data once Rebuild has run.
void RecyclingListView::ReloadData(float normalizedPosition) {
    Content();
    for (auto& [index, cell] : _active) {
        if (cell) {
            Park(*cell);
        }
    }
    _active.clear();
    Rebuild();
    const float previous = _scroll;
    _scroll = Mathf::Clamp01(normalizedPosition) * ScrollSize();
    _velocity = 0.0f;
    LayoutContent();
    RefreshVisible();
    if (_scroll != previous) {
        onScrolled.Raise(_scroll);
    }
}

void RecyclingListView::SetScrollPosition(float position) {
    position = std::clamp(position, 0.0f, ScrollSize());
    if (position == _scroll) {
        return;
    }
    _scroll = position;
    LayoutContent();
    RefreshVisible();
    onScrolled.Raise(_scroll);
}

// For a cell at 300 with length 40 in a viewport of 200, offsets of 0.5 and 0.5 give 300 - 100 +
// 20 = 220, which puts the cell's middle at the viewport's middle. Near the ends the clamp in
// SetScrollPosition wins.
void RecyclingListView::JumpToDataIndex(int dataIndex, float viewportOffset, float cellOffset) {
    if (NumberOfCells() == 0) {
        return;
    }
    dataIndex = std::clamp(dataIndex, 0, NumberOfCells() - 1);
    const auto i = static_cast<size_t>(dataIndex);
    _velocity = 0.0f;
    SetScrollPosition(_offsets[i] - viewportOffset * ViewportSize() + cellOffset * _sizes[i]);
}

std::vector<ListCellView*> RecyclingListView::ActiveCellViews() const {
    std::vector<ListCellView*> cells;
    for (const auto& [index, cell] : _active) {
        if (cell) {
            cells.push_back(cell.Get());
        }
    }
    return cells;
}

ListCellView* RecyclingListView::GetActiveCellView(int dataIndex) const {
    const auto it = _active.find(dataIndex);
    return it != _active.end() ? it->second.Get() : nullptr;
}

void RecyclingListView::RefreshActiveCellViews() {
    // Loops over a copy, so a cell that reloads the list while refreshing does not invalidate the
    // iteration.
    for (ListCellView* cell : ActiveCellViews()) {
        cell->RefreshCellView();
    }
}

// Stops a coasting list even if no drag follows.
void RecyclingListView::OnInitializePotentialDrag(PointerEventData& /*data*/) {
    _velocity = 0.0f;
}

void RecyclingListView::OnBeginDrag(PointerEventData& data) {
    // Measured in the viewport's space, since the content itself moves during the drag. If the
    // point cannot be projected, _dragging stays false and OnDrag ignores the gesture.
    const auto cursor = Viewport().ScreenPointToLocalPoint(data.position);
    if (!cursor) {
        return;
    }
    _dragging = true;
    _dragStartCursor = *cursor;
    _dragStartScroll = _scroll;
    _previousDragScroll = _scroll;
}

void RecyclingListView::OnDrag(PointerEventData& data) {
    if (!_dragging) {
        return;
    }
    const auto cursor = Viewport().ScreenPointToLocalPoint(data.position);
    if (!cursor) {
        return;
    }
    const Vector2 moved = *cursor - _dragStartCursor;
    // Content follows the finger: up scrolls a vertical list on, left a horizontal one.
    const float target = _orientation == ListOrientation::Vertical ? _dragStartScroll + moved.y
                                                                   : _dragStartScroll - moved.x;
    SetScrollPosition(target);
    const float dt = Time::DeltaTime();
    if (dt > 0.0f) {
        // Taken from the clamped position, so pulling against an end measures 0. The blend smooths
        // uneven frames: with dt 0.02 the weight is 0.2, and a move of 10 units measures 500 and
        // lifts a velocity of 0 to 100.
        const float measured = (_scroll - _previousDragScroll) / dt;
        _velocity = Mathf::LerpUnclamped(_velocity, measured, std::min(1.0f, dt * 10.0f));
    }
    _previousDragScroll = _scroll;
}

void RecyclingListView::OnEndDrag(PointerEventData& /*data*/) {
    _dragging = false;
    if (!_inertia) {
        _velocity = 0.0f;
    }
}

void RecyclingListView::LateUpdate() {
    // _lastViewport starts at -1, so the first frame normally counts as a resize too.
    if (const float viewportLength = ViewportSize(); viewportLength != _lastViewport) {
        // Resized (a rotated screen, a re-laid parent): show what now fits.
        _lastViewport = viewportLength;
        _scroll = std::clamp(_scroll, 0.0f, ScrollSize());
        LayoutContent();
        RefreshVisible();
    }
    if (_dragging || _velocity == 0.0f) {
        return;
    }
    const float dt = Time::DeltaTime();
    const float before = _scroll;
    SetScrollPosition(_scroll + _velocity * dt);
    if (_scroll == before || _scroll <= 0.0f || _scroll >= ScrollSize()) {
        _velocity = 0.0f;  // stopped at an end
        return;
    }
    // Raising the rate to dt makes the decay independent of the frame rate: at 0.135, half a
    // second turns 1000 into about 367. The decay alone would never reach 0, hence the cutoff
    // below.
    _velocity *= std::pow(_decelerationRate, dt);
    if (std::abs(_velocity) < 1.0f) {
        _velocity = 0.0f;
    }
}

}  // namespace engine
