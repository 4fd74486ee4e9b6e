#pragma once
// Chooses the drawing order of the overlapping content of the trelk being edited: an added
// object goes on top (the number of objects), a selected one above everything (the count plus
// one, after every object is renumbered by its place in AllObjects), background stickers stay
// at -1. The layer is written into each record and handed to the object's renderer. A creation
// scene service; it keeps no state and works synchronously on the signals' main thread.

#include "engine/base/Connection.h"
#include "engine/di/Lifecycle.h"
#include "engine/di/SignalBus.h"
#include "module/core/TrelkSignals.h"

#include <cstdint>

namespace trelk {

class IActiveContentSystemSource;
struct StickerContent;
class TrelkObject;

class TrelkObjectLayeringSystem final : public engine::IInitializable, public engine::IDisposable {
public:
    static constexpr std::int32_t BackgroundLayer = -1;

    TrelkObjectLayeringSystem(engine::SignalBus& signalBus, IActiveContentSystemSource& tools);

    void Initialize() override;
    void Dispose() override;

    // A sprite sticker whose category, in lower case, contains "background".
    [[nodiscard]] static bool IsBackgroundSticker(const StickerContent* content);

    void OnTrelkContentSystemUpdated(
        const TrelkSignals::CreationTools::TrelkContentSystemContentUpdatedSignal& signal);
    void OnSelectedObjectChanged(
        const TrelkSignals::CreationTools::SelectedObjectChangedSignal& signal);

private:
    void SetTrelkObjectOnTop(TrelkObject* topObject);
    static void UpdateOrderInLayer(TrelkObject* trelkObject, std::int32_t orderInLayer);

    engine::SignalBus& _signalBus;
    engine::Connection _onContentUpdated;
    engine::Connection _onSelectionChanged;
    IActiveContentSystemSource& _tools;
};

}  // namespace trelk
