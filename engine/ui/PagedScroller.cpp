/*
 * Keeps a scroll offset, clamps it between the first and last page, and applies it by shifting the
 * content the opposite way inside the masked viewport. RefreshPages lays out the pages, and
 * SetScroll is the single place where the offset changes. Drag handlers move the offset directly,
 * then hand over to SnapTo on release; SnapTo either finishes at once or leaves an animation for
 * LateUpdate to advance. The last laid-out width and count are remembered so that GoToPage and
 * LateUpdate can notice a stale layout.
 */
#include "engine/ui/PagedScroller.h"

#include "engine/base/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {
// A page's index is its place among the active children, so deactivating one renumbers those after
// it.
std::vector<RectTransform*> Pages(RectTransform& content) {
    std::vector<RectTransform*> pages;
    const Transform& t = content.GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
        GameObject& child = t.GetChild(i)->GetGameObject();
        if (child.ActiveSelf()) {
            pages.push_back(&RequireRectTransform(child));
        }
    }
    return pages;
}
}  // namespace

void PagedScroller::Awake() {
    RequireRectTransform(GetGameObject());
    if (!GetComponent<RectMask>()) {
        GetGameObject().AddComponent<RectMask>();
    }
    Content();
}

void PagedScroller::Start() {
    RefreshPages();
    SetScroll(PagePosition(_currentPage));
}

RectTransform& PagedScroller::Viewport() const {
    return RequireRectTransform(GetGameObject());
}

RectTransform& PagedScroller::Content() {
    if (!_content) {
        Handle<GameObject> object = GameObject::Create("Content", GetTransform());
        RectTransform& rect = RequireRectTransform(*object);
        // Pinned to the viewport's left edge and stretched to its height, with the pivot on the
        // left, so the anchored x is simply the negated scroll offset.
        rect.SetAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
        rect.SetPivot({0.0f, 0.5f});
        rect.SetSizeDelta({0.0f, 0.0f});
        rect.SetAnchoredPosition({0.0f, 0.0f});
        _content = Handle<RectTransform>(&rect);
    }
    return *_content;
}

int PagedScroller::PageCount() const {
    if (!_content) {
        return 0;
    }
    return static_cast<int>(Pages(*_content).size());
}

float PagedScroller::PageWidth() const {
    return _pageWidth > 0.0f ? _pageWidth : Viewport().GetRect().width;
}

void PagedScroller::SetPageWidth(float width) {
    _pageWidth = std::max(0.0f, width);
    RefreshPages();
}

void PagedScroller::SetPageSpacing(float spacing) {
    _spacing = std::max(0.0f, spacing);
    RefreshPages();
}

float PagedScroller::Stride() const {
    return PageWidth() + _spacing;
}

// With 300 wide pages and a spacing of 20, page 2 starts at 2 * 320 = 640.
float PagedScroller::PagePosition(int page) const {
    return static_cast<float>(page) * Stride();
}

void PagedScroller::RefreshPages() {
    RectTransform& pagesParent = Content();
    const std::vector<RectTransform*> pages = Pages(pagesParent);
    const float width = PageWidth();
    for (size_t i = 0; i < pages.size(); ++i) {
        RectTransform& page = *pages[i];
        page.SetAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
        page.SetPivot({0.0f, 0.5f});
        page.SetSizeDelta({width, 0.0f});
        page.SetAnchoredPosition({PagePosition(static_cast<int>(i)), 0.0f});
    }
    const auto count = static_cast<int>(pages.size());
    // Spacing goes between pages only: three 300 wide pages with a spacing of 20 give 900 + 40 =
    // 940.
    const float total =
        count > 0 ? static_cast<float>(count) * width + static_cast<float>(count - 1) * _spacing
                  : 0.0f;
    pagesParent.SetSizeDelta({total, 0.0f});
    // Spacing is not part of this record, which is why SetPageSpacing lays the pages out itself.
    _laidOutWidth = width;
    _laidOutCount = count;
    // The inner max keeps the upper bound from dropping to -1 when there are no pages, as
    // std::clamp needs ordered bounds.
    _currentPage = std::clamp(_currentPage, 0, std::max(0, count - 1));
    // At rest the offset follows the current page to its new place; during a drag or snap it is
    // kept and only clamped again.
    if (!_dragging && !_snapping) {
        SetScroll(PagePosition(_currentPage));
    } else {
        SetScroll(_scroll);
    }
}

void PagedScroller::SetScroll(float position) {
    const int count = PageCount();
    _scroll = std::clamp(position, 0.0f, PagePosition(std::max(0, count - 1)));
    Content().SetAnchoredPosition({-_scroll, 0.0f});
}

bool PagedScroller::GoToPage(int page, bool animated) {
    if (page < 0 || page >= PageCount()) {
        return false;
    }
    // Pages may have changed since the last LateUpdate, and the snap target must match the current
    // layout.
    if (_laidOutCount != PageCount() || _laidOutWidth != PageWidth()) {
        RefreshPages();
    }
    SnapTo(page, animated);
    return true;
}

void PagedScroller::SnapTo(int page, bool animated) {
    if (page != _currentPage) {
        _currentPage = page;
        onPageChanged.Raise(page);
    }
    // Uses the field instead of the argument because an onPageChanged listener may already have
    // chosen another page.
    const float target = PagePosition(_currentPage);
    if (!animated || _snapDuration <= 0.0f || target == _scroll) {
        SetScroll(target);
        _snapping = false;
        onPageSettled.Raise(_currentPage);
        return;
    }
    _snapping = true;
    _snapFrom = _scroll;
    _snapTo = target;
    _snapElapsed = 0.0f;
}

void PagedScroller::LateUpdate() {
    if (_laidOutCount != PageCount() || _laidOutWidth != PageWidth()) {
        RefreshPages();
    }
    if (!_snapping) {
        return;
    }
    _snapElapsed += Time::DeltaTime();
    const float progress = std::min(1.0f, _snapElapsed / _snapDuration);
    SetScroll(Mathf::LerpUnclamped(_snapFrom, _snapTo, Evaluate(_snapEase, progress)));
    if (progress >= 1.0f) {
        // Lands exactly on the target, whatever rounding the eased value carries.
        SetScroll(_snapTo);
        // Cleared before the event so that a snap started by a listener is not cancelled here.
        _snapping = false;
        onPageSettled.Raise(_currentPage);
    }
}

void PagedScroller::OnInitializePotentialDrag(PointerEventData& /*data*/) {
    _velocity = 0.0f;
}

void PagedScroller::OnBeginDrag(PointerEventData& data) {
    // Measured in the viewport, which stays still, not in the content, which moves with the drag.
    const auto cursor = Viewport().ScreenPointToLocalPoint(data.position);
    // Leaving _dragging false makes OnDrag and OnEndDrag ignore the rest of this gesture.
    if (!cursor || PageCount() == 0) {
        return;
    }
    _dragging = true;
    _snapping = false;
    _dragStartPage = _currentPage;
    _dragStartCursor = *cursor;
    _dragStartScroll = _scroll;
    _previousDragScroll = _scroll;
    _velocity = 0.0f;
}

void PagedScroller::OnDrag(PointerEventData& data) {
    if (!_dragging) {
        return;
    }
    const auto cursor = Viewport().ScreenPointToLocalPoint(data.position);
    if (!cursor) {
        return;
    }
    // Worked out from the start of the drag, so errors do not build up. Starting at 320, a cursor
    // going from 50 to -30 gives 320 + 80 = 400.
    SetScroll(_dragStartScroll - (cursor->x - _dragStartCursor.x));
    const float dt = Time::DeltaTime();
    if (dt > 0.0f) {
        const float measured = (_scroll - _previousDragScroll) / dt;
        // Smooths the speed by frame time: at 0.02 s a new measurement weighs 0.2, and from 0.1 s
        // on it replaces the old value.
        _velocity = Mathf::LerpUnclamped(_velocity, measured, std::min(1.0f, dt * 10.0f));
    }
    _previousDragScroll = _scroll;
}

void PagedScroller::OnEndDrag(PointerEventData& /*data*/) {
    if (!_dragging) {
        return;
    }
    _dragging = false;
    const int count = PageCount();
    if (count == 0) {
        return;
    }
    const float stride = Stride();
    // With a stride of 320, an offset of 150 rounds to page 0 and 170 to page 1.
    int target = stride > 0.0f ? static_cast<int>(std::lround(_scroll / stride)) : 0;
    target = std::clamp(target, 0, count - 1);
    // A flick counts only when rounding led back to the starting page; otherwise a long, fast
    // swipe would advance one page too many.
    if (std::abs(_velocity) >= _flickVelocity && target == _dragStartPage) {
        target = std::clamp(_dragStartPage + (_velocity > 0.0f ? 1 : -1), 0, count - 1);
    }
    SnapTo(target, true);
}

}  // namespace engine
