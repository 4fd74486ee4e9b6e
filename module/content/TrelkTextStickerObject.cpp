/*
 * Keeps a text renderer, its record and a box collider in agreement. The setters write the record
 * first, if it is of the right kind, and then the renderer. Changes of text or layer go on to
 * UpdateBoxCollider, which measures the text again only when an input of the cached measurement
 * differs. Chosen fonts and the template's own font load in detached tasks that end in ShowFont,
 * and _fontRequest tells a finished load whether a newer choice has replaced it.
 */
#include "module/content/TrelkTextStickerObject.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "module/content/ContentUtils.h"
#include "module/content/IContentAssets.h"

namespace trelk {
namespace {
const engine::Logger TrelkTextStickerObjectLog("TrelkTextStickerObject");
constexpr const char* TextStickerTag = "TrelkTextStickerObject";
}  // namespace

TextSticker* TrelkTextStickerObject::TextStickerContent() const {
    return dynamic_cast<TextSticker*>(Content());
}

void TrelkTextStickerObject::Inject(engine::Resolver& resolver) {
    TrelkObject::Inject(resolver);
    SetAssets(resolver.TryResolve<IContentAssets>());
}

void TrelkTextStickerObject::SetAssets(IContentAssets* assets) {
    _assets = assets;
    engine::TextRenderer* text = TextComponent();
    // The fallback font loads here only if the text component and _fallbackFontKey are already
    // set, so the template fields must be filled in before Inject or SetAssets runs. A font
    // already on the component is kept.
    if (_assets != nullptr && text != nullptr && !text->GetFont() && !_fallbackFontKey.empty()) {
        engine::Forget(ShowTemplateFontAsync(), TextStickerTag);
    }
}

void TrelkTextStickerObject::Initialize(std::shared_ptr<StickerContent> content) {
    TrelkObject::Initialize(std::move(content));
    const TextSticker* record = TextStickerContent();
    if (record == nullptr) {
        return;
    }
    // Copies: each call below may write the record.
    const std::string text = record->Text.value_or("");
    const std::int32_t order = record->OrderInLayer;
    const engine::Color color = record->TextColor;
    const std::string fontName = record->TextFontName.value_or("");
    // Absent text and font names were turned into empty strings above, which SetText and
    // AssignFont ignore, so the component then keeps what the template gave it.
    SetText(text);
    UpdateSortingOrder(order);
    SetTextColor(color);
    AssignFont(fontName);
}

void TrelkTextStickerObject::SetText(const std::string& text) {
    if (text.empty()) {
        return;
    }
    if (TextSticker* record = TextStickerContent()) {
        record->Text = text;
    }
    if (engine::TextRenderer* component = TextComponent()) {
        component->SetText(text);
    }
    UpdateTextBounds();
}

void TrelkTextStickerObject::SetTextColor(engine::Color textColor) {
    if (TextSticker* record = TextStickerContent()) {
        record->TextColor = textColor;
    }
    if (engine::TextRenderer* component = TextComponent()) {
        component->SetColor(textColor);
    }
}

void TrelkTextStickerObject::AssignFont(const std::string& fontName) {
    if (fontName.empty()) {
        return;
    }
    if (TextSticker* record = TextStickerContent()) {
        record->TextFontName = fontName;
    }
    // The record names the font at once, before it is loaded. The new number makes any load still
    // under way stale, so the last name chosen wins even if an earlier font arrives later.
    engine::Forget(AssignFontAsync(fontName, ++_fontRequest), TextStickerTag);
}

void TrelkTextStickerObject::SetFont(std::shared_ptr<engine::Font> font) {
    if (!font) {
        return;
    }
    if (TextSticker* record = TextStickerContent()) {
        record->TextFontName = font->Name();
    }
    ShowFont(std::move(font));
}

void TrelkTextStickerObject::ShowFont(std::shared_ptr<engine::Font> font) {
    engine::TextRenderer* component = TextComponent();
    if (component == nullptr) {
        return;
    }
    if (component->GetFont() != font) {
        component->SetFont(std::move(font));
    }
    // A null font in the measurement means the text was measured before any font arrived.
    // UpdateBoxCollider then sees a different font pointer and measures again. When a font was
    // already there, the collider keeps its size.
    if (_measurement && _measurement->font == nullptr) {
        UpdateTextBounds();
    }
}

void TrelkTextStickerObject::UpdateSortingOrder(std::int32_t orderInLayer) {
    // Goes through Content() rather than the text cast, so a record of any kind receives the
    // order.
    if (StickerContent* record = Content()) {
        record->OrderInLayer = orderInLayer;
    }
    if (engine::TextRenderer* component = TextComponent()) {
        component->SetSortingOrder(orderInLayer);
    }
    UpdateBoxCollider();
    UpdateBoxColliderHeight();
}

void TrelkTextStickerObject::UpdateBoxCollider() {
    engine::TextRenderer* component = TextComponent();
    if (component == nullptr) {
        return;
    }
    if (OurCollider() == nullptr) {
        SetOurCollider(GetOrAddComponent<engine::BoxCollider>(*component).Get());
    }
    engine::BoxCollider* collider = OurCollider();
    if (collider == nullptr) {
        return;
    }
    // These five values are what the cached size depends on; a new property that changes the
    // layout must be added both here and to Measurement. The font pointer serves only for
    // comparison and is never dereferenced, so it does not keep the font alive.
    const engine::Font* font = component->GetFont().get();
    const bool same = _measurement && _measurement->text == component->GetText() &&
                      _measurement->font == font &&
                      _measurement->fontSize == component->FontSize() &&
                      _measurement->rectSize == component->RectSize() &&
                      _measurement->wordWrap == component->WordWrap();
    if (!same) {
        _measurement =
            Measurement{component->GetText(),     font,
                        component->FontSize(), component->RectSize(),
                        component->WordWrap(), component->GetPreferredValues(component->GetText())};
    }
    const engine::Vector2 preferred = _measurement->preferred;
    // With the default factor 1.2, a preferred size of 2 x 0.5 gives a collider of 2.4 x 0.6. The
    // depth written here is a starting value: UpdateSortingOrder and UpdateTextBounds both call
    // UpdateBoxColliderHeight straight after.
    collider->SetSize({preferred.x * _colliderScaleFactor, preferred.y * _colliderScaleFactor,
                       MinBoxColliderHeight});
}

void TrelkTextStickerObject::UpdateTextBounds() {
    // The preferred size is measured from the text itself, so the mesh need not be rebuilt for
    // it; it is built when the text is next drawn.
    UpdateBoxCollider();
    UpdateBoxColliderHeight();
}

engine::Task<void> TrelkTextStickerObject::AssignFontAsync(std::string fontName,
                                                           std::uint64_t request) {
    engine::Handle<TrelkTextStickerObject> self(this);
    co_await engine::SwitchToMainThread();
    if (_assets == nullptr) {
        TrelkTextStickerObjectLog.Warning("No asset service: the font {} cannot be loaded",
                                          fontName);
        co_return;
    }
    // The name "Bold" is looked up under the key "Font_Bold"; _fallbackFontKey below is a complete
    // key and gets no prefix.
    engine::Task<std::shared_ptr<engine::Font>> load = _assets->LoadFont("Font_" + fontName);
    std::shared_ptr<engine::Font> font = co_await std::move(load);
    if (!self || request != _fontRequest) {
        co_return;
    }
    if (!font && !_fallbackFontKey.empty()) {
        TrelkTextStickerObjectLog.Warning("Font_{} cannot be loaded; the fallback font {} is used",
                                          fontName, _fallbackFontKey);
        engine::Task<std::shared_ptr<engine::Font>> fallback = _assets->LoadFont(_fallbackFontKey);
        font = co_await std::move(fallback);
        // The second load is another wait, so the object may have gone or another font may have
        // been chosen since the first check.
        if (!self || request != _fontRequest) {
            co_return;
        }
    }
    // SetFont writes the font's own name, so after a fallback the record no longer holds the
    // requested one. If no font was loaded at all, SetFont does nothing and the record keeps the
    // name AssignFont wrote.
    SetFont(std::move(font));
}

engine::Task<void> TrelkTextStickerObject::ShowTemplateFontAsync() {
    engine::Handle<TrelkTextStickerObject> self(this);
    // Reads the number without advancing it: this load never displaces a chosen font, while any
    // later AssignFont makes it stale.
    const std::uint64_t request = _fontRequest;
    engine::Task<std::shared_ptr<engine::Font>> load = _assets->LoadFont(_fallbackFontKey);
    std::shared_ptr<engine::Font> font = co_await std::move(load);
    // Only while no font was chosen meanwhile; the record is not touched (no font was chosen).
    if (!self || request != _fontRequest || !font) {
        co_return;
    }
    // SetFont does not advance _fontRequest, so a font set directly during the load is noticed
    // only by this check of the component.
    if (engine::TextRenderer* component = TextComponent();
        component != nullptr && !component->GetFont()) {
        ShowFont(std::move(font));
    }
}

engine::Task<void> TrelkTextStickerObject::Serialize() {
    engine::Handle<TrelkTextStickerObject> self(this);
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    SerializeStickerTransform();
}

}  // namespace trelk
