#pragma once
// A row cell of the sticker menu's list: a fixed list of sticker cells, filled from a
// StickerRowData (cells past its stickers hide). A scene component made by the menu's row
// factory; main thread.

#include "engine/scene/Handle.h"
#include "engine/ui/ListCellView.h"
#include "module/creation/StickerCellData.h"
#include "module/creation/StickerCellView.h"

#include <memory>
#include <vector>

namespace engine {
class SignalBus;
}

namespace trelk {

class StickerRowView final : public engine::ListCellView {
public:
    void SetCellViews(std::vector<StickerCellView*> cells);
    // The bus its cells announce taps on.
    void SetSignalBus(engine::SignalBus* signalBus);
    // A StickerRowData fills cell i with sticker i or hides it; anything else is forgotten and
    // leaves the cells as they were.
    void SetData(const std::shared_ptr<BaseCellData>& data);
    [[nodiscard]] const std::shared_ptr<StickerRowData>& Data() const { return _data; }
    [[nodiscard]] const std::vector<engine::Handle<StickerCellView>>& CellViews() const {
        return cellViews;
    }

private:
    std::vector<engine::Handle<StickerCellView>> cellViews;  // NOLINT(readability-identifier-naming)
    std::shared_ptr<StickerRowData> _data;
};

}  // namespace trelk
