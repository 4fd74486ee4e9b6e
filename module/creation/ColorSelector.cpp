/*
 * Keeps one palette item active and links it to the text tool through the signal bus.
 * SetScrollSnap gathers the items and gives each a way back to this selector; clicks then arrive
 * through SelectItem, while a newly activated text arrives as a signal and is matched by colour.
 * Both routes end in SelectItem, which resizes the items and fires the colour signal. Without a
 * bus, selection still works but nothing is announced or received.
 */
#include "module/creation/ColorSelector.h"

#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/PagedScroller.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/creation/ColorSelectorItem.h"
#include "module/records/StickerRecords.h"

#include <functional>

namespace trelk {

namespace {

using namespace TrelkSignals::CreationTools;

// Alpha counts as much as the other channels. One step of 1/255 in a single channel gives about
// 0.000015, far above ColorTolerance, so neighbouring 8-bit colours never match.
float SquaredDistance(engine::Color a, engine::Color b) {
    const float r = a.r - b.r;
    const float g = a.g - b.g;
    const float bl = a.b - b.b;
    const float al = a.a - b.a;
    return r * r + g * g + bl * bl + al * al;
}

}  // namespace

void ColorSelector::SetScrollSnap(engine::PagedScroller* scroller) {
    colorItemsScrollSnap = scroller;
    allColorSelectors.clear();
    if (scroller == nullptr) {
        return;
    }
    // Hierarchy order: depth first, children in order.
    const std::function<void(engine::Transform&)> collect = [&](engine::Transform& node) {
        // A parent is added before its children; the resulting index later decides an item's page,
        // so hierarchy order must follow page order.
        if (engine::Handle<ColorSelectorItem> item = node.GetGameObject().GetComponent<ColorSelectorItem>()) {
            item->SetColorSelector(this);
            allColorSelectors.push_back(item);
        }
        for (int i = 0; i < node.ChildCount(); ++i) {
            collect(*node.GetChild(i));
        }
    };
    collect(scroller->GetTransform());
}

void ColorSelector::Inject(engine::Resolver& resolver) {
    _signalBus = resolver.TryResolve<engine::SignalBus>();
    if (IsActiveAndEnabled()) {
        OnEnable();  // enabled before the bus was known
    }
}

void ColorSelector::OnEnable() {
    if (_signalBus != nullptr) {
        _onActiveText = _signalBus->Subscribe<SetActiveTrelkTextSignal>(
            [this](const SetActiveTrelkTextSignal& signal) { OnSetActiveTrelkText(signal); });
    }
    if (!allColorSelectors.empty()) {
        activeColorItem = allColorSelectors.front();
        if (ColorSelectorItem* first = activeColorItem.Get()) {
            first->ShowSelected(true);
        }
    }
    if (engine::PagedScroller* scroller = colorItemsScrollSnap.Get()) {
        (void)scroller->GoToPage(0, false);  // a pager that cannot turn yet is left as it is
    }
}

void ColorSelector::OnDisable() {
    _onActiveText.Release();
}

void ColorSelector::Activate(ColorSelectorItem* item) {
    // Reselecting the active item skips the shrink, so it is not resized twice.
    if (ColorSelectorItem* previous = activeColorItem.Get(); previous != nullptr && previous != item) {
        previous->ShowSelected(false);
    }
    activeColorItem = item;
    item->ShowSelected(true);
}

void ColorSelector::SelectItem(ColorSelectorItem* item) {
    if (item == nullptr) {
        return;
    }
    // Activation comes before the signal, so a listener that reads ActiveColorItem() already gets
    // the new item.
    Activate(item);
    if (_signalBus != nullptr) {
        _signalBus->Fire(FontColorSelectionChangedSignal{item->ItemColor()});
    }
}

void ColorSelector::OnSetActiveTrelkText(const SetActiveTrelkTextSignal& signal) {
    const TrelkTextStickerObject* text = signal.ActiveTextStickerObject;
    const TextSticker* record = text != nullptr ? text->TextStickerContent() : nullptr;
    if (record == nullptr) {
        return;
    }
    for (size_t i = 0; i < allColorSelectors.size(); ++i) {
        ColorSelectorItem* item = allColorSelectors[i].Get();
        // Items that are gone are skipped but keep their place in the list, so the indices of
        // later ones still give the right page.
        if (item == nullptr || SquaredDistance(item->ItemColor(), record->TextColor) >= ColorTolerance) {
            continue;
        }
        // This also announces the colour, just as a click does.
        SelectItem(item);
        if (engine::PagedScroller* scroller = colorItemsScrollSnap.Get()) {
            // Pages count from zero: with 10 per page, index 23 is on page 2. A non-positive
            // itemsPerPage means page 0 and avoids dividing by zero.
            const int page = itemsPerPage > 0 ? static_cast<int>(i) / itemsPerPage : 0;
            if (!scroller->GoToPage(page)) {
                (void)scroller->GoToPage(0);
            }
        }
        return;
    }
}

}  // namespace trelk
