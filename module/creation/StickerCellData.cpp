/*
 * Turns an icon atlas into the rows of a sticker list. BuildStickerCells derives the header text
 * and an address prefix from the atlas name, then StickerAddressFor maps each icon to the address
 * of its full sticker.
 */
#include "module/creation/StickerCellData.h"

#include "engine/assets/Assets.h"
#include "engine/render/Sprite.h"

namespace trelk {

namespace {

constexpr std::string_view StickersAtlasSuffix = "Stickers";
constexpr std::string_view CloneSuffix = "(Clone)";

// Replaces every `from` by `to`, ordinal, scanning left to right.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement is never scanned again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Everything before the last "_" (the whole text when there is none).
std::string_view BeforeLastUnderscore(std::string_view text) {
    const size_t at = text.rfind('_');
    return at == std::string_view::npos ? text : text.substr(0, at);
}

}  // namespace

// With prefix "Fun_Cats", the icon "icon_01(Clone)" gives "Fun_Cats_Stickers[sticker_01]".
std::string StickerAddressFor(std::string_view prefix, std::string_view iconName) {
    const std::string sprite = ReplaceAll(ReplaceAll(std::string(iconName), CloneSuffix, ""), "icon", "sticker");
    return std::string(prefix) + "_" + std::string(StickersAtlasSuffix) + "[" + sprite + "]";
}

std::vector<std::shared_ptr<BaseCellData>> BuildStickerCells(
    const engine::SpriteSheet& iconAtlas,
    const std::function<std::string(const std::string& term)>& localize) {
    std::vector<std::shared_ptr<BaseCellData>> cells;
    // For an atlas named "Fun_Cats_Icons" the prefix is "Fun_Cats" and the term "Cats". A prefix
    // without an underscore is itself the term.
    const std::string_view prefix = BeforeLastUnderscore(iconAtlas.Name());
    const size_t lastUnderscore = prefix.rfind('_');
    const std::string term(lastUnderscore == std::string_view::npos ? prefix
                                                                    : prefix.substr(lastUnderscore + 1));
    auto header = std::make_shared<HeaderCellData>();
    // Without a localize function the raw term is the header. The header is added even if the
    // atlas has no sprites.
    header->Header = localize ? localize(term) : term;
    cells.push_back(std::move(header));

    std::shared_ptr<StickerRowData> row;
    for (const std::shared_ptr<engine::Sprite>& sprite : iconAtlas.Sprites()) {
        if (!sprite) {
            continue;
        }
        // A row is made only when a sprite needs it, so no row is empty, though the last may be
        // short. The list and the local share the row, so it can be added before it is filled.
        if (!row || static_cast<int>(row->Stickers.size()) == StickersPerRow) {
            row = std::make_shared<StickerRowData>();
            cells.push_back(row);
        }
        auto cell = std::make_shared<StickerCellData>();
        cell->StickerAddress = StickerAddressFor(prefix, sprite->Name());
        cell->IconSprite = sprite;
        row->Stickers.push_back(std::move(cell));
    }
    return cells;
}

}  // namespace trelk
