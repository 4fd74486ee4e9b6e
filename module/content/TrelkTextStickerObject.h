#pragma once
// A text sticker: a world-space text renderer of the object template shows the record's text in
// its font and colour; the renderer's sorting order is the object's layer; the collider follows
// the text's preferred size. Fonts load in the background by key "Font_" + name; a font that
// cannot be loaded is replaced by the template's fallback font, whose name the record then
// holds. The text renderer and its collider belong to the template's objects.

#include "engine/base/math.h"
#include "engine/render/Font.h"
#include "engine/render/TextRenderer.h"
#include "module/content/ITrelkStickerSortingOrder.h"
#include "module/content/TrelkObject.h"

#include <cstdint>
#include <memory>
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
    // Uses `font` now; the record names the font's own name. Null changes nothing.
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
    engine::Task<void> UpdateTextBoundsAsync();
    engine::Task<void> AssignFontAsync(std::string fontName, std::uint64_t request);
    engine::Task<void> ShowTemplateFontAsync();

    engine::Handle<engine::TextRenderer> _textComponent;
    float _colliderScaleFactor = DefaultColliderScaleFactor;
    std::string _fallbackFontKey;
    IContentAssets* _assets = nullptr;
    std::uint64_t _fontRequest = 0;
};

}  // namespace trelk
