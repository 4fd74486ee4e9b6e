/*
 * Receives three bus signals and turns them into calls on a single remembered text object. The
 * activation signal sets the target, and the font and colour signals act on whatever target is
 * held at that moment. The target is a handle, so choices made after the text is destroyed have no
 * effect. Signals arrive only between Initialize and Dispose.
 */
#include "module/creation/TrelkTextToolManager.h"

#include "engine/render/Font.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/core/TrelkConstants.h"
#include "module/ui/ViewShellPopups.h"

namespace trelk {

using namespace TrelkSignals::CreationTools;

TrelkTextToolManager::TrelkTextToolManager(engine::SignalBus& signalBus) : _signalBus(signalBus) {
}

void TrelkTextToolManager::Initialize() {
    _onActiveText = _signalBus.Subscribe<SetActiveTrelkTextSignal>(
        this, &TrelkTextToolManager::OnSetActiveTrelkText);
    _onFont = _signalBus.Subscribe<FontSelectionChangedSignal>(
        this, &TrelkTextToolManager::OnFontSelectionChanged);
    _onColor = _signalBus.Subscribe<FontColorSelectionChangedSignal>(
        this, &TrelkTextToolManager::OnFontColorSelectionChanged);
}

void TrelkTextToolManager::Dispose() {
    _onActiveText.Release();
    _onFont.Release();
    _onColor.Release();
}

void TrelkTextToolManager::OnSetActiveTrelkText(const SetActiveTrelkTextSignal& signal) {
    // A null text does not clear the target: the earlier one stays active and the view is not
    // opened.
    if (signal.ActiveTextStickerObject == nullptr) {
        return;
    }
    // Stored before the event, so a view that asks for the active text while opening gets the new
    // one.
    activeTrelkTextStickerObject = signal.ActiveTextStickerObject;
    SendViewGraphEvent(ViewGraphEvent::ShowTextToolView);
}

void TrelkTextToolManager::OnFontSelectionChanged(const FontSelectionChangedSignal& signal) {
    TrelkTextStickerObject* text = activeTrelkTextStickerObject.Get();
    if (text == nullptr || signal.FontAsset == nullptr) {
        return;
    }
    // By name: the text records it and loads the catalogue's font of that name.
    text->AssignFont(signal.FontAsset->Name());
}

void TrelkTextToolManager::OnFontColorSelectionChanged(
    const FontColorSelectionChangedSignal& signal) {
    if (TrelkTextStickerObject* text = activeTrelkTextStickerObject.Get()) {
        text->SetTextColor(signal.NewColor);
    }
}

}  // namespace trelk
