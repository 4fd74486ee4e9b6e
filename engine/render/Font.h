#pragma once
// A font ready to draw world-space text with: a TrueType/OpenType face (FreeType rasterises,
// HarfBuzz shapes) and a glyph atlas texture that fills as glyphs are first drawn. The asset
// catalogue's FontAsset holds a font file's bytes; a Font is made from them (LoadFromMemory with
// the asset's shared data and name), once per asset, since each Font has its own atlas. Glyphs are
// rasterised at `samplingPixelSize` pixels per em and scaled to the text's size when drawn. Colour
// bitmap fonts (emoji) keep their colours in the atlas. Characters a font lacks are looked up in
// its fallback fonts in order, then in the process-wide default fallbacks. Fonts are shared assets
// (`std::shared_ptr`). Main thread only (FreeType faces are not shared between threads).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Texture2D;

class Font {
public:
    // Throws GraphicsError (FontLoad) when the file cannot be read or is not a font FreeType
    // opens, or (InvalidArgument) for a sampling size outside 8..256. The name is the file's stem.
    [[nodiscard]] static std::shared_ptr<Font> Load(const std::filesystem::path& path,
                                                    int samplingPixelSize = 64);
    // The bytes are kept (shared, not copied) for as long as the font lives.
    [[nodiscard]] static std::shared_ptr<Font> LoadFromMemory(
        std::shared_ptr<const std::vector<uint8_t>> bytes, std::string name,
        int samplingPixelSize = 64);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The asset's own name (what records store for a chosen font).
    [[nodiscard]] const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    [[nodiscard]] const std::string& FamilyName() const { return _familyName; }

    // Tried in order for characters this font lacks (and their own fallbacks after them).
    [[nodiscard]] const std::vector<std::shared_ptr<Font>>& FallbackFonts() const {
        return _fallbacks;
    }
    void SetFallbackFonts(std::vector<std::shared_ptr<Font>> fallbacks) {
        _fallbacks = std::move(fallbacks);
    }
    // Tried after every font's own fallbacks.
    [[nodiscard]] static const std::vector<std::shared_ptr<Font>>& DefaultFallbackFonts();
    static void SetDefaultFallbackFonts(std::vector<std::shared_ptr<Font>> fonts);

    [[nodiscard]] bool HasCharacter(char32_t codepoint) const;
    // Metrics in ems: the ascender above the baseline, the descender below it (negative), and
    // the distance between baselines of consecutive lines.
    [[nodiscard]] float Ascender() const { return _ascender; }
    [[nodiscard]] float Descender() const { return _descender; }
    [[nodiscard]] float LineHeight() const { return _lineHeight; }
    [[nodiscard]] int SamplingPixelSize() const { return _samplingPixelSize; }

    // The glyph atlas: RGBA32, white with coverage in alpha for outline glyphs, the glyph's own
    // colours for colour glyphs. Null until the first glyph is rasterised.
    [[nodiscard]] const std::shared_ptr<Texture2D>& AtlasTexture() const { return _atlas; }
    // Changes whenever glyphs already placed in the atlas move (the atlas grew or was rebuilt).
    [[nodiscard]] int AtlasVersion() const { return _atlasVersion; }

    struct Impl;
    [[nodiscard]] Impl& GetImpl() const { return *_impl; }

private:
    Font() = default;
    friend struct Impl;

    std::unique_ptr<Impl> _impl;
    std::string _name;
    std::string _familyName;
    std::vector<std::shared_ptr<Font>> _fallbacks;
    float _ascender = 0.8f;
    float _descender = -0.2f;
    float _lineHeight = 1.2f;
    int _samplingPixelSize = 64;
    std::shared_ptr<Texture2D> _atlas;
    int _atlasVersion = 0;
};

}  // namespace engine
