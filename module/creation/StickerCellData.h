#pragma once
// The sticker menu's list data, one entry per list cell in display order: a header per icon
// atlas, then rows of up to four stickers. BuildStickerCells makes them from one icon atlas.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Sprite;
class SpriteSheet;
}  // namespace engine

namespace trelk {

struct BaseCellData {
    virtual ~BaseCellData() = default;
};

struct HeaderCellData final : BaseCellData {
    std::string Header;  // the localized category name
};

struct StickerCellData final : BaseCellData {
    std::string StickerAddress;
    std::shared_ptr<engine::Sprite> IconSprite;
};

struct StickerRowData final : BaseCellData {
    std::vector<std::shared_ptr<StickerCellData>> Stickers;  // 1 to StickersPerRow
};

inline constexpr int StickersPerRow = 4;

// The full-size sticker's address for an icon sprite of an atlas whose name, without its last
// "_" part, is `prefix`: prefix + "_Stickers[" + the icon name with every "(Clone)" removed and
// every "icon" replaced by "sticker" + "]".
[[nodiscard]] std::string StickerAddressFor(std::string_view prefix, std::string_view iconName);

// One header (its term, the part of the prefix after its last "_", through `localize`) and rows
// of four for the atlas's sprites, in the atlas's order.
[[nodiscard]] std::vector<std::shared_ptr<BaseCellData>> BuildStickerCells(
    const engine::SpriteSheet& iconAtlas,
    const std::function<std::string(const std::string& term)>& localize);

}  // namespace trelk
