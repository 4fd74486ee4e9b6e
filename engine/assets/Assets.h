#pragma once
// What the catalogue hands out besides textures and sprites. All are shared, immutable assets:
// the catalogue keeps one per loaded entry until it is released, and every holder of the
// shared_ptr keeps it alive after that.

#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A texture with named sprites cut from it, in the sheet's own order.
class SpriteSheet {
public:
    SpriteSheet(std::string name, std::shared_ptr<Texture2D> texture,
                std::vector<std::shared_ptr<Sprite>> sprites)
        : _name(std::move(name)), _texture(std::move(texture)), _sprites(std::move(sprites)) {}

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] const std::shared_ptr<Texture2D>& GetTexture() const { return _texture; }
    [[nodiscard]] const std::vector<std::shared_ptr<Sprite>>& Sprites() const { return _sprites; }
    [[nodiscard]] int SpriteCount() const { return static_cast<int>(_sprites.size()); }
    // Null when the sheet has no sprite of that name.
    [[nodiscard]] std::shared_ptr<Sprite> GetSprite(std::string_view name) const;

private:
    std::string _name;
    std::shared_ptr<Texture2D> _texture;
    std::vector<std::shared_ptr<Sprite>> _sprites;
};

// A font file, checked to be one FreeType can open. The text renderer makes its faces from
// `data()`. `name()` is the asset's own name (a font keyed "Font_Sans" is named "Sans").
class FontAsset {
public:
    FontAsset(std::string name, std::string familyName, std::string styleName, int glyphCount,
              std::shared_ptr<const std::vector<std::uint8_t>> data)
        : _name(std::move(name)),
          _familyName(std::move(familyName)),
          _styleName(std::move(styleName)),
          _glyphCount(glyphCount),
          _data(std::move(data)) {}

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] const std::string& FamilyName() const { return _familyName; }
    [[nodiscard]] const std::string& StyleName() const { return _styleName; }
    [[nodiscard]] int GlyphCount() const { return _glyphCount; }
    [[nodiscard]] const std::vector<std::uint8_t>& Data() const { return *_data; }
    [[nodiscard]] const std::shared_ptr<const std::vector<std::uint8_t>>& SharedData() const {
        return _data;
    }

private:
    std::string _name;
    std::string _familyName;
    std::string _styleName;
    int _glyphCount = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> _data;
};

// A video file on disk where a player can open it (clips inside a bundle are unpacked into the
// cache folder first). The catalogue does not decode it.
class VideoClip {
public:
    VideoClip(std::string name, std::filesystem::path path, std::uint64_t sizeBytes)
        : _name(std::move(name)), _path(std::move(path)), _sizeBytes(sizeBytes) {}

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] const std::filesystem::path& Path() const { return _path; }
    [[nodiscard]] std::uint64_t SizeBytes() const { return _sizeBytes; }

private:
    std::string _name;
    std::filesystem::path _path;
    std::uint64_t _sizeBytes = 0;
};

class BinaryAsset {
public:
    BinaryAsset(std::string name, std::vector<std::uint8_t> bytes)
        : _name(std::move(name)), _bytes(std::move(bytes)) {}

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return _bytes; }

private:
    std::string _name;
    std::vector<std::uint8_t> _bytes;
};

// JSON data (flow graphs, data holders, localisation, settings), parsed with its key order kept.
class JsonAsset {
public:
    JsonAsset(std::string name, std::string text, nlohmann::ordered_json json)
        : _name(std::move(name)), _text(std::move(text)), _json(std::move(json)) {}

    [[nodiscard]] const std::string& Name() const { return _name; }
    [[nodiscard]] const std::string& GetText() const { return _text; }
    [[nodiscard]] const nlohmann::ordered_json& Json() const { return _json; }

private:
    std::string _name;
    std::string _text;
    nlohmann::ordered_json _json;
};

}  // namespace engine
