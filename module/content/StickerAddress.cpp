/*
 * Builds and splits sticker addresses by plain text search, with no validation: each parsing step
 * falls back to whatever text is there when a separator is absent.
 */
#include "module/content/StickerAddress.h"

namespace trelk {
namespace {

// `part` must not be empty, since an empty match would never advance the loop. The search resumes
// at the cut, so a match formed there by the joined ends is removed too.
std::string RemoveAll(std::string text, std::string_view part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}

// Before the last '[' (all of it when there is none).
std::string BeforeLastBracket(const std::string& text) {
    const size_t bracket = text.rfind('[');
    return bracket == std::string::npos ? text : text.substr(0, bracket);
}

}  // namespace

std::string BuildStickerAddress(std::string_view theme, std::string_view category,
                                std::string_view textureName) {
    std::string address = "Atlas_";
    address.append(theme).append("_").append(category).append("_Stickers[");
    address.append(textureName).append("]");
    return address;
}

StickerNames ParseStickerAddress(std::string_view address) {
    const std::string text(address);
    StickerNames names;

    const size_t bracket = text.rfind('[');
    names.TextureName =
        RemoveAll(bracket == std::string::npos ? text : text.substr(bracket + 1), "]");

    // "_Stickers" goes first so that the last "_" is the one before the category:
    // "Atlas_City_Cats_Stickers[cat1]" becomes "Atlas_City_Cats", giving "Cats" and "City".
    const std::string sheet = BeforeLastBracket(RemoveAll(text, "_Stickers"));
    const size_t underscore = sheet.rfind('_');
    if (underscore == std::string::npos) {
        names.Category = sheet;
    } else {
        names.Category = sheet.substr(underscore + 1);
        names.Theme = RemoveAll(sheet.substr(0, underscore), "Atlas_");
    }
    return names;
}

}  // namespace trelk
