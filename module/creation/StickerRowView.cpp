/*
 * Spreads one row of sticker data over a fixed set of cells. SetCellViews comes first, since
 * SetSignalBus and SetData reach only the cells known when they are called.
 */
#include "module/creation/StickerRowView.h"

namespace trelk {

void StickerRowView::SetCellViews(std::vector<StickerCellView*> cells) {
    cellViews.clear();
    for (StickerCellView* cell : cells) {
        cellViews.emplace_back(cell);
    }
}

void StickerRowView::SetSignalBus(engine::SignalBus* signalBus) {
    for (const engine::Handle<StickerCellView>& cell : cellViews) {
        if (StickerCellView* live = cell.Get()) {
            live->SetSignalBus(signalBus);
        }
    }
}

void StickerRowView::SetData(const std::shared_ptr<BaseCellData>& data) {
    _data = std::dynamic_pointer_cast<StickerRowData>(data);
    if (_data == nullptr) {
        return;
    }
    for (size_t i = 0; i < cellViews.size(); ++i) {
        if (StickerCellView* cell = cellViews[i].Get()) {
            // With 3 stickers and 4 cells, index 3 gets null and that cell hides. Stickers beyond
            // the number of cells would not be shown.
            cell->SetData(i < _data->Stickers.size() ? _data->Stickers[i] : nullptr);
        }
    }
}

}  // namespace trelk
