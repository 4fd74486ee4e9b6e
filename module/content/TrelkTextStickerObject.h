#pragma once
// A text sticker: a world-space text renderer of the object template shows the record's text in
// its font and colour; the renderer's sorting order is the object's layer; the collider follows
// the text's preferred size. Fonts load in the background by key "Font_" + name; a font that
// cannot be loaded is replaced by the template's fallback font, whose name the record then
// holds. The text renderer and its collider belong to the template's objects.
//
// The collider is sized from the text as shown in its font: a text measured before any font had
// arrived (its size is then zero) is measured again when the first font lands. A later change of
// font leaves the collider as it is (only a change of text or layer resizes it).

#include "engine/base/math.h"
#include "engine/render/Font.h"
#include "engine/render/TextRenderer.h"
#include "module/content/ITrelkStickerSortingOrder.h"
#include "module/content/TrelkObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trelk {

class IContentAssets;

class TrelkTextStickerObject final : public TrelkObject, public ITrelkStickerSortingOrder {
public:
    static constexpr float MinBoxColliderHeight = 0.15f;
    static constexpr float DefaultColliderScaleFactor = 1.2f;

    // Template fields. The text component may be absent (nothing is shown or measured then).
    [[nodiscard]] engine::TextRenderer* TextComponent() const { return _textComponent.Get(); }
    void SetTextComponent(engine::TextRenderer* text) { _textComponent = text; }
    [[nodiscard]] float ColliderScaleFactor() const { return _colliderScaleFactor; }
    void SetColliderScaleFactor(float factor) { _colliderScaleFactor = factor; }
    // Catalogue key of the fallback font, also the font the template shows until one is chosen.
    [[nodiscard]] const std::string& FallbackFontKey() const { return _fallbackFontKey; }
    void SetFallbackFontKey(std::string key) { _fallbackFontKey = std::move(key); }

    // The record as a text sticker; null when it is of another kind.
    [[nodiscard]] TextSticker* TextStickerContent() const;

    // Text, layer, colour and font of the record, in this order.
    void Initialize(std::shared_ptr<StickerContent> content) override;
    // Empty text changes nothing; otherwise record and component take it and the collider
    // follows after a layout rebuild.
    void SetText(const std::string& text);
    void SetTextColor(engine::Color textColor);
    // Empty name changes nothing; otherwise the record names it and the font at "Font_" + name
    // (or the fallback) is loaded and used.
    void AssignFont(const std::string& fontName);
    // Uses `font` now; the record names the font's own name. Null changes nothing. Resizes the
    // collider only when it was measured without a font.
    void SetFont(std::shared_ptr<engine::Font> font);
    // Record and renderer take the order; the collider is resized and deepened.
    void UpdateSortingOrder(std::int32_t orderInLayer) override;
    // Transform only: text, font, colour and layer are in the record already.
    engine::Task<void> Serialize() override;

    // The camera service (optional) and the asset service (optional: without it no font loads).
    void Inject(engine::Resolver& resolver) override;
    void SetAssets(IContentAssets* assets);

protected:
    void UpdateBoxCollider() override;
    [[nodiscard]] float GetMinBoxColliderHeight() const override { return MinBoxColliderHeight; }

private:
    // The measurement the collider was last sized from, so that a layer change or a second
    // request with the same text and font does not lay the text out again.
    struct Measurement {
        std::string text;
        const engine::Font* font = nullptr;
        float fontSize = 0.0f;
        engine::Vector2 rectSize;
        bool wordWrap = false;
        engine::Vector2 preferred;
    };

    // Sizes the collider to the text now (all callers are on the main thread, where the bounds
    // update would run at once).
    void UpdateTextBounds();
    // Shows `font` on the text component and re-measures a collider measured without one.
    void ShowFont(std::shared_ptr<engine::Font> font);
    engine::Task<void> AssignFontAsync(std::string fontName, std::uint64_t request);
    engine::Task<void> ShowTemplateFontAsync();

    engine::Handle<engine::TextRenderer> _textComponent;
    float _colliderScaleFactor = DefaultColliderScaleFactor;
    std::string _fallbackFontKey;
    IContentAssets* _assets = nullptr;
    std::uint64_t _fontRequest = 0;
    std::optional<Measurement> _measurement;
};

}  // namespace trelk
