/*
 * Reads its colour from an image and passes clicks to the selector that adopted it; the selector
 * in turn calls back to resize it.
 */
#include "module/creation/ColorSelectorItem.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiImage.h"
#include "module/creation/ColorSelector.h"

namespace trelk {

namespace {
const engine::Logger ColorSelectorItemLog("ColorSelectorItem");
}

void ColorSelectorItem::SetColorImage(engine::UiImage* image) {
    colorImage = image;
}

void ColorSelectorItem::SetColorSelector(ColorSelector* selector) {
    _colorSelector = selector;
}

engine::Color ColorSelectorItem::ItemColor() const {
    // The colour is read from the image at each call and not cached, so recolouring the image
    // changes what the selector matches and announces.
    const engine::UiImage* image = colorImage ? colorImage.Get() : BaseImage();
    return image != nullptr ? image->GetColor() : engine::Color::White();
}

void ColorSelectorItem::ShowSelected(bool selected) {
    if (engine::Handle<engine::RectTransform> rect = GetComponent<engine::RectTransform>()) {
        rect->SetSizeDelta(selected ? selectedItemSize : normalItemSize);
    }
}

void ColorSelectorItem::HandleButtonClick() {
    ColorSelector* selector = _colorSelector.Get();
    // Until SetColorSelector has been called, a click only logs a warning and selects nothing.
    if (selector == nullptr) {
        ColorSelectorItemLog.Warning("_colorSelector is NULL");
        return;
    }
    selector->SelectItem(this);
}

}  // namespace trelk
