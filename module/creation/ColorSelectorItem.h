#pragma once
// One colour of the text tool's palette: its image's colour is the colour it stands for; a click
// asks the enclosing ColorSelector to select it. Shown at selectedItemSize while active, else at
// normalItemSize. A scene component; main thread.

#include "engine/base/math.h"
#include "engine/scene/Handle.h"
#include "module/ui/BaseButtonBehaviour.h"

namespace engine {
class UiImage;
}

namespace trelk {

class ColorSelector;

class ColorSelectorItem final : public BaseButtonBehaviour {
public:
    engine::Vector2 normalItemSize{75.0f, 75.0f};    // NOLINT(readability-identifier-naming)
    engine::Vector2 selectedItemSize{95.0f, 95.0f};  // NOLINT(readability-identifier-naming)

    // The image showing the colour (the button's own image when null).
    void SetColorImage(engine::UiImage* image);
    void SetColorSelector(ColorSelector* selector);

    // The colour it stands for (white without an image).
    [[nodiscard]] engine::Color ItemColor() const;
    // Its rectangle at the selected or the normal size.
    void ShowSelected(bool selected);

protected:
    void HandleButtonClick() override;

private:
    engine::Handle<engine::UiImage> colorImage;  // NOLINT(readability-identifier-naming)
    engine::Handle<ColorSelector> _colorSelector;
};

}  // namespace trelk
