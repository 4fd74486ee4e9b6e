#pragma once
// The contents of a catalogue folder's catalog.json: which assets exist, under which key, of
// which type, in which file, with which labels, and which of them live in downloadable bundles.
//
//   {
//     "format": 1,
//     "contentVersion": "sample-1",
//     "bundles": [ {"name": "templates", "file": "templates.bundle", "size": 5120,
//                   "sha256": "<64 hex digits>"} ],
//     "entries": [
//       {"key": "Atlas_Fun_Animals_Stickers", "type": "spritesheet",
//        "file": "sheets/Atlas_Fun_Animals_Stickers.png", "labels": ["Stickers"],
//        "pixelsPerUnit": 100,
//        "frames": [ {"name": "cat_sticker", "rect": [0, 0, 128, 128], "pivot": [0.5, 0.5],
//                     "border": [0, 0, 0, 0]} ]},
//       {"key": "Font_Sans", "type": "font", "name": "Sans", "file": "fonts/DejaVuSans.ttf",
//        "labels": ["UIFonts"]},
//       {"key": "TemplateBox", "type": "template", "file": "templates/TemplateBox.json",
//        "bundle": "templates", "labels": ["TemplateContent"]}
//     ]
//   }
//
// Types: "texture", "spritesheet", "font", "template", "video", "binary", "json". Keys are unique
// and contain no '[' or ']' (a sprite inside a sheet is addressed "Key[name]"). "name" is the
// asset's own name (default: the key). Files are safe relative paths (AssetPath.h): inside the
// catalogue folder, or inside the named bundle when "bundle" is set. Frame rects are pixels with
// a bottom-left origin, as textures are stored; pivots are normalised over the rect; borders
// (optional, for sliced UI images) are pixels [left, bottom, right, top] that fit the rect.
// Unknown members are ignored, so newer generators stay readable; everything known is checked,
// and a breach throws AssetError (InvalidCatalog) naming the entry and what is wrong with it.

#include "engine/base/math.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

enum class AssetType { Texture, SpriteSheet, Font, Template, VideoClip, Binary, Json };

// The catalogue's spelling ("texture", "spritesheet", ...).
[[nodiscard]] std::string_view ToString(AssetType type);
[[nodiscard]] std::optional<AssetType> ParseAssetType(std::string_view text);

struct SpriteFrame {
    std::string Name;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    Vector2 Pivot{0.5f, 0.5f};
    // Nine-slice border in pixels (left, bottom, right, top): what a sliced UI image keeps.
    int BorderLeft = 0;
    int BorderBottom = 0;
    int BorderRight = 0;
    int BorderTop = 0;
};

struct CatalogEntry {
    std::string Key;
    AssetType Type = AssetType::Binary;
    std::string File;
    std::vector<std::string> Labels;
    // The asset's own name; the key when the catalogue gives none.
    std::string Name;
    // Empty for a file of the catalogue folder.
    std::string Bundle;
    // Sprite sheets (and sprites made from a whole texture).
    float PixelsPerUnit = 100.0f;
    std::vector<SpriteFrame> Frames;

    [[nodiscard]] bool HasLabel(std::string_view label) const;
    [[nodiscard]] const SpriteFrame* FindFrame(std::string_view name) const;
};

struct CatalogBundle {
    std::string Name;
    // A plain file name: the same on the content server and in the cache folder.
    std::string File;
    std::uint64_t Size = 0;
    std::string Sha256;
};

// "Key" or "Key[SubName]".
struct AssetAddress {
    std::string Key;
    std::string SubName;
    bool HasSubName = false;
};

// Throws AssetError (UnknownKey) for an address that is empty or whose brackets are malformed
// ("Key[", "Key[]", "Key[a]b", "[a]", "K]ey[a]").
[[nodiscard]] AssetAddress ParseAddress(std::string_view address);

class Catalog {
public:
    static constexpr int FormatVersion = 1;

    Catalog() = default;
    // `source` names the catalogue in error messages (usually its path).
    [[nodiscard]] static Catalog Parse(std::string_view json, const std::string& source);
    [[nodiscard]] static Catalog Load(const std::filesystem::path& file);
    // Builds and checks a catalogue from parts (the generator's way in); same rules as Parse.
    [[nodiscard]] static Catalog FromParts(std::string contentVersion,
                                           std::vector<CatalogBundle> bundles,
                                           std::vector<CatalogEntry> entries,
                                           const std::string& source);

    // The JSON form described above (what Parse reads back to an equal catalogue).
    [[nodiscard]] std::string ToJson() const;

    [[nodiscard]] const std::string& ContentVersion() const { return _contentVersion; }
    // In catalogue order.
    [[nodiscard]] const std::vector<CatalogEntry>& Entries() const { return _entries; }
    [[nodiscard]] const std::vector<CatalogBundle>& Bundles() const { return _bundles; }
    [[nodiscard]] const CatalogEntry* Find(std::string_view key) const;
    [[nodiscard]] const CatalogBundle* FindBundle(std::string_view name) const;
    // Entries carrying the label, in catalogue order.
    [[nodiscard]] std::vector<const CatalogEntry*> WithLabel(std::string_view label) const;

private:
    void Index(const std::string& source);

    std::string _contentVersion;
    std::vector<CatalogBundle> _bundles;
    std::vector<CatalogEntry> _entries;
    std::unordered_map<std::string, size_t> _byKey;
};

}  // namespace engine
