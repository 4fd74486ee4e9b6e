#pragma once
// One sticker of the sticker menu's list: shows its icon, and a tap closes the menu
// ("HideStickerMenu") and announces the sticker (StickerSelectedFromMenuSignal). Four of them
// make a StickerRowView. A scene component made by the menu's row factory; main thread.

#include "engine/scene/Handle.h"
#include "module/creation/StickerCellData.h"
#include "module/ui/BaseButtonBehaviour.h"

#include <memory>

namespace engine {
class SignalBus;
class UiImage;
}  // namespace engine

namespace trelk {

class StickerCellView final : public BaseButtonBehaviour {
public:
    // The image showing the icon (the button's own when null) and the bus the tap announces on.
    void SetElements(engine::UiImage* stickerIcon, engine::SignalBus* signalBus);
    void SetSignalBus(engine::SignalBus* signalBus);
    // Shows the cell with `data`, or hides it for null.
    void SetData(std::shared_ptr<StickerCellData> data);
    [[nodiscard]] const std::shared_ptr<StickerCellData>& Data() const { return _data; }

protected:
    void HandleButtonClick() override;

private:
    engine::Handle<engine::UiImage> stickerIcon;  // NOLINT(readability-identifier-naming)
    engine::SignalBus* _signalBus = nullptr;
    std::shared_ptr<StickerCellData> _data;
};

}  // namespace trelk
