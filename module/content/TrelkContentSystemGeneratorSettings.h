#pragma once
// The object templates the generator builds from, by catalogue key. Each must carry the named
// component on its root. Template objects are not listed: each one's key is in its record.

#include <string>

namespace trelk {

struct TrelkContentSystemGeneratorSettings {
    // Root of a content system: TrelkContentSystem.
    std::string TrelkSystemTemplate = "TrelkContentSystem";
    // TrelkStickerSpriteStickerObject.
    std::string StickerTemplate = "TrelkSpriteSticker";
    // TrelkTextStickerObject.
    std::string TextTemplate = "TrelkTextSticker";
    // TrelkStickerImportedImageStickerObject.
    std::string ImportedImageTemplate = "TrelkImportedImageSticker";
};

}  // namespace trelk
