#pragma once
// The records of a trelk's content: the four sticker kinds over their common base, and the
// custom content that holds the template stickers. The JSON key of every field is its name; a
// sticker writes its own fields first and the base's StickerTransform and OrderInLayer after.

#include "engine/base/math.h"
#include "module/records/JsonValue.h"
#include "module/records/Nullable.h"
#include "module/records/Shared.h"
#include "module/records/SmallRecords.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace engine {
class Texture2D;
}

namespace trelk {

// Kinds of content; only Sticker, Text, ImportedImage and Template have records. Never written.
enum class TrelkContentType : std::int32_t {
    None = 0,
    Sticker = 1,
    Text = 2,
    ImportedImage = 3,
    Particles = 4,
    Gif = 5,
    Video = 6,
    Model = 7,
    Template = 8,
};

// A sticker's pose relative to its kind's container, in scene units. All zero by default
// (the rotation too: the content objects always store a real one before a record is written).
struct StickerTransform {
    engine::Vector3 Position;                 // "Position"
    engine::Quaternion Rotation{0, 0, 0, 0};  // "Rotation"
    engine::Vector3 Scale;                    // "Scale"

    friend bool operator==(const StickerTransform&, const StickerTransform&) = default;
};

// Base of the four sticker records.
struct StickerContent {
    virtual ~StickerContent();
    [[nodiscard]] virtual TrelkContentType GetContentType() const = 0;

    std::optional<trelk::StickerTransform> StickerTransform;  // "StickerTransform", null until set
    std::int32_t OrderInLayer = 0;  // "OrderInLayer": sorting order, higher is drawn on top

    friend bool operator==(const StickerContent&, const StickerContent&) = default;

protected:
    StickerContent() = default;
    StickerContent(const StickerContent&) = default;
    StickerContent(StickerContent&&) = default;
    StickerContent& operator=(const StickerContent&) = default;
    StickerContent& operator=(StickerContent&&) = default;
};

// A sprite from a sticker sheet, named by theme, category and texture.
struct SpriteSticker final : StickerContent {
    [[nodiscard]] TrelkContentType GetContentType() const override {
        return TrelkContentType::Sticker;
    }

    NullableString StickerTheme;        // "StickerTheme"
    NullableString StickerCategory;     // "StickerCategory"
    NullableString StickerTextureName;  // "StickerTextureName"

    friend bool operator==(const SpriteSticker&, const SpriteSticker&) = default;
};

struct TextSticker final : StickerContent {
    [[nodiscard]] TrelkContentType GetContentType() const override {
        return TrelkContentType::Text;
    }

    NullableString Text;                               // "Text"
    NullableString TextFontName;                       // "TextFontName": the font asset's name
    engine::Color TextColor = engine::Color::White();  // "TextColor", components in [0, 1]

    friend bool operator==(const TextSticker&, const TextSticker&) = default;
};

// A photo the user imported from the gallery.
struct ImportedImageSticker final : StickerContent {
    [[nodiscard]] TrelkContentType GetContentType() const override {
        return TrelkContentType::ImportedImage;
    }

    std::optional<ImageData> UserPicture;  // "UserPicture": where the photo file is
    // The loaded photo, in memory only: never written or read. Shared with the object showing it.
    std::shared_ptr<engine::Texture2D> ImportedTexture;

    friend bool operator==(const ImportedImageSticker&, const ImportedImageSticker&) = default;
};

// A ready-made object from the asset catalogue.
struct TemplateSticker final : StickerContent {
    [[nodiscard]] TrelkContentType GetContentType() const override {
        return TrelkContentType::Template;
    }

    // "RuntimeKey": in practice the text asset key of the object template; any JSON value is kept.
    JsonValue RuntimeKey;

    friend bool operator==(const TemplateSticker&, const TemplateSticker&) = default;
};

// The template stickers; travels inside a record as embedded JSON text ("customContent").
struct CustomData {
    SharedList<TemplateSticker> TemplateStickers;  // "AddressablePrefabs"

    friend bool operator==(const CustomData&, const CustomData&) = default;
};

}  // namespace trelk
