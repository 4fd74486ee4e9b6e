#pragma once
// Remembers which text object the text tool styles (the one activated last) and applies the font
// and colour the tool's controls choose to it; activating a text object opens the text tool view.
// Font and colour choices while no text is active are ignored. A creation scene service; main
// thread.

#include "engine/base/Connection.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/Handle.h"
#include "module/core/TrelkSignals.h"

namespace trelk {

class TrelkTextToolManager final : public engine::IInitializable, public engine::IDisposable {
public:
    explicit TrelkTextToolManager(engine::SignalBus& signalBus);

    void Initialize() override;
    void Dispose() override;

    // Null until a text is activated, or once it is gone.
    [[nodiscard]] TrelkTextStickerObject* ActiveTrelkTextStickerObject() const {
        return activeTrelkTextStickerObject.Get();
    }

private:
    void OnSetActiveTrelkText(const TrelkSignals::CreationTools::SetActiveTrelkTextSignal& signal);
    void OnFontSelectionChanged(
        const TrelkSignals::CreationTools::FontSelectionChangedSignal& signal);
    void OnFontColorSelectionChanged(
        const TrelkSignals::CreationTools::FontColorSelectionChangedSignal& signal);

    engine::SignalBus& _signalBus;
    engine::Handle<TrelkTextStickerObject> activeTrelkTextStickerObject;  // NOLINT(readability-identifier-naming)
    engine::Connection _onActiveText;
    engine::Connection _onFont;
    engine::Connection _onColor;
};

}  // namespace trelk
