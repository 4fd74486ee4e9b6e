#pragma once
// A scrolling list that creates cell views only for what is visible and reuses them as it
// scrolls. A delegate says how many cells there are, how long cell i is along the scroll axis
// and which view shows cell i; the view comes from GetCellView, which hands back a parked cell of
// the same identifier or creates one through a factory, and the delegate fills it.
//
// The list's own rectangle is the viewport (it clips pointer hits to itself); the cells live
// under its content rectangle, which it creates. Positions are canvas units from the start of
// the content (the top for a vertical list, the left for a horizontal one), padding included.
// Dragging scrolls it (the drag goes to the list, so a button in a cell loses the press), with
// inertia after release; the position is clamped to the content.
//
// A cell is visible when it overlaps the viewport; moving the scroll position parks the cells
// that left it and asks the delegate for the ones that entered, in index order.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Fwd.h"
#include "engine/ui/UiEvent.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

class IListViewDelegate {
public:
    virtual ~IListViewDelegate() = default;
    [[nodiscard]] virtual int GetNumberOfCells(RecyclingListView& list) = 0;
    // Length along the scroll axis, canvas units.
    [[nodiscard]] virtual float GetCellViewSize(RecyclingListView& list, int dataIndex) = 0;
    // A filled view for the cell, normally from list.GetCellView(...). Null leaves a gap.
    virtual ListCellView* GetCellView(RecyclingListView& list, int dataIndex) = 0;
};

enum class ListOrientation { Vertical, Horizontal };

class RecyclingListView final : public Component,
                                public IInitializePotentialDragHandler,
                                public IBeginDragHandler,
                                public IDragHandler,
                                public IEndDragHandler {
public:
    // Builds a new cell under `content` (the factory creates the object and its cell component).
    using CellFactory = std::function<Handle<ListCellView>(Transform& content)>;

    // Raised with the scroll position whenever it changes.
    UiEvent<float> onScrolled;

    // A delegate that is a scene object is held by handle; any other must outlive the list or
    // be cleared.
    void SetDelegate(IListViewDelegate* delegate);
    [[nodiscard]] IListViewDelegate* Delegate() const;

    [[nodiscard]] ListOrientation Orientation() const { return _orientation; }
    void SetOrientation(ListOrientation orientation);
    [[nodiscard]] float Spacing() const { return _spacing; }
    void SetSpacing(float spacing);
    void SetPadding(float start, float end);

    // Asks the delegate again for the count and sizes, parks every cell and shows the cells at
    // `normalizedPosition` (0 the start, 1 the end).
    void ReloadData(float normalizedPosition = 0.0f);
    // A parked cell with this identifier, or a new one from the factory.
    Handle<ListCellView> GetCellView(const std::string& identifier, const CellFactory& create);

    [[nodiscard]] int NumberOfCells() const { return static_cast<int>(_sizes.size()); }
    [[nodiscard]] float ScrollPosition() const { return _scroll; }
    void SetScrollPosition(float position);
    // The largest scroll position (content length minus viewport length, at least 0).
    [[nodiscard]] float ScrollSize() const;
    [[nodiscard]] float NormalizedScrollPosition() const;
    // Scrolls so that cell `dataIndex` starts at `viewportOffset` of the viewport (0 the start,
    // 1 the end) plus `cellOffset` of its own length.
    void JumpToDataIndex(int dataIndex, float viewportOffset = 0.0f, float cellOffset = 0.0f);
    // Where cell i starts, from the start of the content.
    [[nodiscard]] float GetCellOffset(int dataIndex) const;
    [[nodiscard]] float ContentSize() const;
    [[nodiscard]] float ViewportSize() const;

    // Visible cells, in index order.
    [[nodiscard]] std::vector<ListCellView*> ActiveCellViews() const;
    [[nodiscard]] ListCellView* GetActiveCellView(int dataIndex) const;
    [[nodiscard]] int StartVisibleIndex() const { return _firstVisible; }
    [[nodiscard]] int EndVisibleIndex() const { return _lastVisible; }
    // Cells made through factories so far, and cells parked now.
    [[nodiscard]] int CreatedCellCount() const { return _createdCount; }
    [[nodiscard]] int ParkedCellCount() const;
    // Calls RefreshCellView on every visible cell.
    void RefreshActiveCellViews();

    // Created on first use.
    RectTransform& Content();
    [[nodiscard]] RectTransform& Viewport() const;

    // Inertia after a drag (canvas units per second, decaying by `decelerationRate` per second).
    [[nodiscard]] bool Inertia() const { return _inertia; }
    void SetInertia(bool value) { _inertia = value; }
    [[nodiscard]] float DecelerationRate() const { return _decelerationRate; }
    void SetDecelerationRate(float rate) { _decelerationRate = rate; }
    [[nodiscard]] float Velocity() const { return _velocity; }
    [[nodiscard]] bool IsDragging() const { return _dragging; }
    void StopMovement() { _velocity = 0.0f; }

    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    void Rebuild();
    void LayoutContent();
    void RefreshVisible();
    void Park(ListCellView& cell);
    void PlaceCell(ListCellView& cell, int index);
    [[nodiscard]] float AxisValue(Vector2 v) const;

    Handle<IListViewDelegate> _delegateHandle;
    IListViewDelegate* _delegateRaw = nullptr;
    Handle<RectTransform> _content;
    ListOrientation _orientation = ListOrientation::Vertical;
    float _spacing = 0.0f;
    float _paddingStart = 0.0f;
    float _paddingEnd = 0.0f;
    std::vector<float> _sizes;
    std::vector<float> _offsets;
    float _scroll = 0.0f;
    int _firstVisible = -1;
    int _lastVisible = -2;
    std::map<int, Handle<ListCellView>> _active;
    std::map<std::string, std::vector<Handle<ListCellView>>> _parked;
    int _createdCount = 0;
    bool _inertia = true;
    float _decelerationRate = 0.135f;
    float _velocity = 0.0f;
    bool _dragging = false;
    float _dragStartScroll = 0.0f;
    Vector2 _dragStartCursor;
    float _previousDragScroll = 0.0f;
    float _lastViewport = -1.0f;
};

}  // namespace engine
