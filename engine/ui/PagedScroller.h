#pragma once
// A horizontal scroller of pages that settles on whole pages. The pages are the active children
// of its content rectangle (which it creates), laid side by side, each as wide as the viewport
// (its own rectangle) unless a page width is set. A drag moves the pages with the finger; on
// release it snaps to the nearest page, or to the neighbour in the swipe's direction when the
// release was a quick flick that has not yet passed the middle. The snap animates over
// `snapDuration` with `snapEase`.
//
// `onPageChanged` fires once each time the current page changes, with the new page, at the moment
// the scroller commits to it (the start of the snap); `onPageSettled` fires when a snap ends.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/tween/Ease.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Fwd.h"
#include "engine/ui/UiEvent.h"

namespace engine {

class PagedScroller final : public Component,
                            public IInitializePotentialDragHandler,
                            public IBeginDragHandler,
                            public IDragHandler,
                            public IEndDragHandler {
public:
    UiEvent<int> onPageChanged;
    UiEvent<int> onPageSettled;

    [[nodiscard]] int PageCount() const;
    [[nodiscard]] int CurrentPage() const { return _currentPage; }
    // False, changing nothing, for a page that does not exist.
    bool GoToPage(int page, bool animated = true);
    bool NextPage(bool animated = true) { return GoToPage(_currentPage + 1, animated); }
    bool PreviousPage(bool animated = true) { return GoToPage(_currentPage - 1, animated); }
    // Lays the pages out again (after adding or removing pages; a resize is noticed by itself).
    void RefreshPages();

    // 0: as wide as the viewport.
    [[nodiscard]] float PageWidth() const;
    void SetPageWidth(float width);
    [[nodiscard]] float PageSpacing() const { return _spacing; }
    void SetPageSpacing(float spacing);
    [[nodiscard]] float SnapDuration() const { return _snapDuration; }
    void SetSnapDuration(float seconds) { _snapDuration = seconds; }
    [[nodiscard]] Ease SnapEase() const { return _snapEase; }
    void SetSnapEase(Ease ease) { _snapEase = ease; }
    // Release speed (canvas units per second) above which a swipe turns the page.
    [[nodiscard]] float FlickVelocity() const { return _flickVelocity; }
    void SetFlickVelocity(float velocity) { _flickVelocity = velocity; }

    // Canvas units from the first page's left edge to the viewport's left edge.
    [[nodiscard]] float ScrollPosition() const { return _scroll; }
    [[nodiscard]] bool IsSnapping() const { return _snapping; }
    [[nodiscard]] bool IsDragging() const { return _dragging; }
    // Created on first use.
    RectTransform& Content();
    [[nodiscard]] RectTransform& Viewport() const;

    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;

protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    [[nodiscard]] float Stride() const;
    [[nodiscard]] float PagePosition(int page) const;
    void SetScroll(float position);
    void SnapTo(int page, bool animated);

    Handle<RectTransform> _content;
    int _currentPage = 0;
    float _pageWidth = 0.0f;
    float _spacing = 0.0f;
    float _snapDuration = 0.25f;
    Ease _snapEase = Ease::OutCubic;
    float _flickVelocity = 800.0f;
    float _scroll = 0.0f;
    bool _dragging = false;
    int _dragStartPage = 0;
    float _dragStartScroll = 0.0f;
    Vector2 _dragStartCursor;
    float _previousDragScroll = 0.0f;
    float _velocity = 0.0f;
    bool _snapping = false;
    float _snapFrom = 0.0f;
    float _snapTo = 0.0f;
    float _snapElapsed = 0.0f;
    float _laidOutWidth = -1.0f;
    int _laidOutCount = -1;
};

}  // namespace engine
