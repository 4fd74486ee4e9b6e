/*
 * Keeps the cell data it is given if that is a header and writes its name to the label.
 */
#include "module/creation/StickerCellHeaderView.h"

#include "engine/ui/Text.h"

namespace trelk {

void StickerCellHeaderView::SetHeaderText(engine::Text* text) {
    _text = text;
}

void StickerCellHeaderView::SetData(const std::shared_ptr<BaseCellData>& data) {
    _data = std::dynamic_pointer_cast<HeaderCellData>(data);
    // For other data the label keeps its previous text.
    if (_data != nullptr) {
        if (engine::Text* text = _text.Get()) {
            text->SetText(_data->Header);
        }
    }
}

}  // namespace trelk
