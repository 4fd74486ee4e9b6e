#pragma once
// The first-time onboarding pager before the first scan: its next button advances the pages
// ("Next" on page 0) and, on page 1, reads "OK" and leads to the scanning view
// ("ShowScanningView"); on other pages it does nothing. The view holds the button's one listener
// and replaces it at every page change. A scene component on the creation canvas; main thread.

#include "engine/base/Connection.h"
#include "engine/scene/Handle.h"
#include "module/ui/BaseUIView.h"

namespace engine {
class Button;
class PagedScroller;
class Text;
}  // namespace engine

namespace trelk {

class FirstTimeScanningView final : public BaseUIView {
public:
    static constexpr const char* NextLabel = "Next";
    static constexpr const char* OkLabel = "OK";

    void SetElements(engine::Button* nextButton, engine::Text* nextButtonText,
                     engine::PagedScroller* scrollSnap);

private:
    void OnPageChanged(int page);

    engine::Handle<engine::Button> nextButton;        // NOLINT(readability-identifier-naming)
    engine::Handle<engine::Text> nextButtonText;      // NOLINT(readability-identifier-naming)
    engine::Handle<engine::PagedScroller> scrollSnap;  // NOLINT(readability-identifier-naming)
    engine::Connection _nextListener;
    engine::Connection _onPageChanged;
};

}  // namespace trelk
