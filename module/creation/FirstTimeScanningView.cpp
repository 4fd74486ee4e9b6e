/*
 * Connects a pager and a button so that the current page decides what the button's next click
 * does. SetElements stores the elements as handles and makes both subscriptions; OnPageChanged
 * then swaps only the click subscription and leaves the page one alone. Elements are looked up
 * when needed, so a missing one just skips its part.
 */
#include "module/creation/FirstTimeScanningView.h"

#include "engine/ui/Button.h"
#include "engine/ui/PagedScroller.h"
#include "engine/ui/Text.h"
#include "module/core/TrelkConstants.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

void FirstTimeScanningView::SetElements(engine::Button* button, engine::Text* label,
                                        engine::PagedScroller* scroller) {
    nextButton = button;
    nextButtonText = label;
    scrollSnap = scroller;
    // Dropping both first means a second call with a null scroller or button keeps nothing bound
    // to the earlier elements.
    _onPageChanged.Release();
    _nextListener.Release();
    if (engine::PagedScroller* pager = scrollSnap.Get()) {
        _onPageChanged = pager->onPageChanged.Subscribe([this](int page) { OnPageChanged(page); });
    }
    if (engine::Button* next = nextButton.Get()) {
        _nextListener = next->onClick.Subscribe([pager = scrollSnap] {
            if (engine::PagedScroller* live = pager.Get()) {
                live->NextPage();
            }
        });
    }
}

void FirstTimeScanningView::OnPageChanged(int page) {
    // Released before the page is examined, so page 2, which matches neither branch, leaves the
    // button without a listener.
    _nextListener.Release();
    engine::Button* next = nextButton.Get();
    if (next == nullptr) {
        return;
    }
    engine::Text* label = nextButtonText.Get();
    if (page == 0) {
        if (label != nullptr) {
            label->SetText(NextLabel);
        }
        _nextListener = next->onClick.Subscribe([pager = scrollSnap] {
            if (engine::PagedScroller* live = pager.Get()) {
                live->NextPage();
            }
        });
    } else if (page == 1) {
        if (label != nullptr) {
            label->SetText(OkLabel);
        }
        _nextListener =
            next->onClick.Subscribe([] { SendViewGraphEvent(ViewGraphEvent::ShowScanningView); });
    }
}

}  // namespace trelk
