/*
 * Binds one sticker to a reusable cell and turns a tap into two messages: first the view graph
 * event that hides the menu, then the signal carrying the sticker's address.
 */
#include "module/creation/StickerCellView.h"

#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UiImage.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkSignals.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

void StickerCellView::SetElements(engine::UiImage* icon, engine::SignalBus* signalBus) {
    stickerIcon = icon;
    _signalBus = signalBus;
}

void StickerCellView::SetSignalBus(engine::SignalBus* signalBus) {
    _signalBus = signalBus;
}

void StickerCellView::SetData(std::shared_ptr<StickerCellData> data) {
    _data = std::move(data);
    // An empty slot deactivates the whole object, and later data activates it again when the cell
    // is reused.
    GetGameObject().SetActive(_data != nullptr);
    if (_data == nullptr) {
        return;
    }
    engine::UiImage* icon = stickerIcon ? stickerIcon.Get() : BaseImage();
    if (icon != nullptr) {
        icon->SetSprite(_data->IconSprite);
    }
}

void StickerCellView::HandleButtonClick() {
    if (_data == nullptr) {
        return;
    }
    // Copied: closing the menu may park or reuse this cell.
    const std::string address = _data->StickerAddress;
    // Taken before the event for the same reason as the address: nothing after the event reads a
    // member.
    engine::SignalBus* bus = _signalBus;
    SendViewGraphEvent(ViewGraphEvent::HideStickerMenu);
    if (bus != nullptr) {
        bus->Fire(TrelkSignals::CreationTools::StickerSelectedFromMenuSignal{address});
    }
}

}  // namespace trelk
