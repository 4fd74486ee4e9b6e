#pragma once
// A header cell of the sticker menu's list: the category's localized name. A scene component
// made by the menu's header factory; main thread.

#include "engine/scene/Handle.h"
#include "engine/ui/ListCellView.h"
#include "module/creation/StickerCellData.h"

#include <memory>

namespace engine {
class Text;
}

namespace trelk {

class StickerCellHeaderView final : public engine::ListCellView {
public:
    void SetHeaderText(engine::Text* text);
    // A HeaderCellData shows its header; anything else is forgotten.
    void SetData(const std::shared_ptr<BaseCellData>& data);
    [[nodiscard]] const std::shared_ptr<HeaderCellData>& Data() const { return _data; }

private:
    engine::Handle<engine::Text> _text;
    std::shared_ptr<HeaderCellData> _data;
};

}  // namespace trelk
