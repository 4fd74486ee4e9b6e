#pragma once
// The sticker address: "Atlas_" + theme + "_" + category + "_Stickers[" + texture name + "]", the
// catalogue's sub-asset address of one sprite in the sticker sheet of a theme and category.
// Parsing gives back the three names that built an address whenever the category has no "_", no
// name has "[" or "]", and neither theme nor category contains "_Stickers" or "Atlas_". Text
// that is not of this form still parses, without failing, into whatever its parts give.

#include <string>
#include <string_view>

namespace trelk {

struct StickerNames {
    std::string Theme;
    std::string Category;
    std::string TextureName;

    friend bool operator==(const StickerNames&, const StickerNames&) = default;
};

[[nodiscard]] std::string BuildStickerAddress(std::string_view theme, std::string_view category,
                                              std::string_view textureName);

// Texture name: after the last "[", every "]" removed. Category: with every "_Stickers" removed,
// cut before the last "[", the part after the last "_". Theme: the same text cut before the last
// "_", every "Atlas_" removed (empty when there is no "_").
[[nodiscard]] StickerNames ParseStickerAddress(std::string_view address);

}  // namespace trelk
