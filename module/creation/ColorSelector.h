#pragma once
// The text tool's colour palette: colour items laid on the pages of a snapping pager, itemsPerPage
// to a page. A click on an item makes it the active one (larger) and announces its colour
// (FontColorSelectionChangedSignal); activating a text selects the item of the text's colour and
// turns the pager to its page, or changes nothing when the colour is not in the palette. Each
// enable starts again from the first item on the first page, without announcing it. A scene
// component on the text tool view; main thread.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "module/core/TrelkSignals.h"

#include <vector>

namespace engine {
class PagedScroller;
class SignalBus;
}  // namespace engine

namespace trelk {

class ColorSelectorItem;

class ColorSelector final : public engine::Component, public engine::IInjectable {
public:
    int itemsPerPage = 10;  // NOLINT(readability-identifier-naming)
    // Two colours are the same when the squared distance of their components is below this.
    static constexpr float ColorTolerance = 1e-10f;

    // The pager whose pages hold the items; collects the items below it, in hierarchy order.
    void SetScrollSnap(engine::PagedScroller* scroller);
    void Inject(engine::Resolver& resolver) override;

    // Makes `item` the active one and announces its colour; null is ignored.
    void SelectItem(ColorSelectorItem* item);

    [[nodiscard]] ColorSelectorItem* ActiveColorItem() const { return activeColorItem.Get(); }
    [[nodiscard]] const std::vector<engine::Handle<ColorSelectorItem>>& AllColorSelectors() const {
        return allColorSelectors;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnSetActiveTrelkText(const TrelkSignals::CreationTools::SetActiveTrelkTextSignal& signal);
    void Activate(ColorSelectorItem* item);

    engine::Handle<engine::PagedScroller> colorItemsScrollSnap;  // NOLINT(readability-identifier-naming)
    engine::Handle<ColorSelectorItem> activeColorItem;           // NOLINT(readability-identifier-naming)
    std::vector<engine::Handle<ColorSelectorItem>> allColorSelectors;  // NOLINT(readability-identifier-naming)
    engine::SignalBus* _signalBus = nullptr;
    engine::Connection _onActiveText;
};

}  // namespace trelk
