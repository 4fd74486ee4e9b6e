/*
 * Loads a set of fonts and lets clicks step through them. Inject starts LoadFonts, which fills
 * selectableFonts and sets the index that HandleButtonClick advances. The default font, clicks and
 * text activations all go through ShowFont, which replaces currentFontAsset, updates the label and
 * fires the signal only when its flag says so. The object can go away while the load waits, so the
 * coroutine watches it through a handle.
 */
#include "module/creation/FontSelectionButton.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/assets/Assets.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/render/Font.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/records/StickerRecords.h"

#include <algorithm>
#include <cctype>

namespace trelk {

namespace {

const engine::Logger FontSelectionButtonLog("FontSelectionButton");

using namespace TrelkSignals::CreationTools;

// A missing asset and a font that fails to open both come back as null, so the caller can skip one
// bad font and still keep the rest.
std::shared_ptr<engine::Font> MakeFont(const std::shared_ptr<engine::FontAsset>& asset) {
    if (!asset) {
        return nullptr;
    }
    try {
        return engine::Font::LoadFromMemory(asset->SharedData(), asset->Name());
    } catch (const std::exception& error) {
        FontSelectionButtonLog.Error("The font {} could not be opened: {}", asset->Name(),
                                     error.what());
        return nullptr;
    }
}

// For blank text the forward search ends at end() and the reverse one at begin(), so first < last
// fails and the result is empty. The unsigned char parameter matters because std::isspace is
// undefined for negative char values other than EOF.
std::string Trim(const std::string& text) {
    const auto notSpace = [](unsigned char c) { return std::isspace(c) == 0; };
    const auto first = std::find_if(text.begin(), text.end(), notSpace);
    const auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace

FontSelectionButton::~FontSelectionButton() = default;

void FontSelectionButton::SetFontTextDisplay(engine::Text* text) {
    fontTextDisplay = text;
}

// The list starts with one empty piece, and each capital opens another. "openSans" gives "open"
// and "Sans", so the first is returned; a leading capital leaves the first piece empty, which is
// why the second is then used. An empty name yields an empty string.
std::string FontSelectionButton::ShortName(const std::string& fontName) {
    const std::string name = Trim(fontName);
    std::vector<std::string> pieces(1);
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            pieces.emplace_back();
        }
        pieces.back() += c;
    }
    const bool firstEmpty = Trim(pieces.front()).empty();
    if (firstEmpty && pieces.size() > 1) {
        return pieces[1];
    }
    return pieces.front();
}

void FontSelectionButton::Inject(engine::Resolver& resolver) {
    _catalog = resolver.TryResolve<engine::AssetCatalog>();
    _signalBus = resolver.TryResolve<engine::SignalBus>();
    if (_signalBus != nullptr) {
        _onActiveText = _signalBus->Subscribe<SetActiveTrelkTextSignal>(
            this, &FontSelectionButton::OnSetActiveTrelkText);
    }
    engine::Forget(LoadFonts(), "FontSelectionButton");
}

engine::Task<void> FontSelectionButton::LoadFonts() {
    // The coroutine can resume after the component has been destroyed, so self must be tested
    // after a wait before any member is touched.
    const engine::Handle<FontSelectionButton> self(this);
    co_await engine::SwitchToMainThread();
    if (!self || _catalog == nullptr) {
        co_return;
    }
    if (engine::Button* button = BaseButton()) {
        button->SetInteractable(false);
    }
    // Both loads are requested before either is awaited, and a failure of one does not stop the
    // result of the other from being used.
    auto defaultFont = _catalog->LoadAsset<engine::FontAsset>(localizedFontData.DefaultFontAssetRef);
    auto fonts = _catalog->LoadAssets<engine::FontAsset>(localizedFontData.UIFontsLabelRef);
    co_await defaultFont;
    co_await fonts;
    if (!self) {
        co_return;
    }
    if (defaultFont.Succeeded()) {
        ShowFont(MakeFont(defaultFont.Result()), false);
    }
    std::vector<std::shared_ptr<engine::Font>> loaded;
    if (fonts.Succeeded()) {
        for (const auto& asset : fonts.Result()) {
            if (std::shared_ptr<engine::Font> font = MakeFont(asset)) {
                loaded.push_back(std::move(font));
            }
        }
    }
    if (loaded.empty()) {
        FontSelectionButtonLog.Error("Could not load fonts for user selection");
    } else {
        selectableFonts = std::move(loaded);
    }
    // The default font is looked up by name so that clicking continues from it: if it is at index
    // 2, the first click goes to 3 or wraps. If it is not in the list, or did not load, the index
    // stays -1 and the first click shows index 0.
    currentFontAssetIndex = -1;
    for (size_t i = 0; currentFontAsset != nullptr && i < selectableFonts.size(); ++i) {
        if (selectableFonts[i]->Name() == currentFontAsset->Name()) {
            currentFontAssetIndex = static_cast<int>(i);
            break;
        }
    }
    // Set even when no font was loaded; HandleButtonClick tests for an empty list separately.
    _loaded = true;
    if (engine::Button* button = BaseButton()) {
        button->SetInteractable(true);
    }
}

void FontSelectionButton::HandleButtonClick() {
    if (!_loaded || selectableFonts.empty()) {
        return;
    }
    // With three fonts the index runs -1, 0, 1, 2, 0. The empty check above also keeps the modulo
    // from dividing by zero.
    currentFontAssetIndex = (currentFontAssetIndex + 1) % static_cast<int>(selectableFonts.size());
    ShowFont(selectableFonts[static_cast<size_t>(currentFontAssetIndex)], true);
}

void FontSelectionButton::ShowFont(std::shared_ptr<engine::Font> font, bool fireSignal) {
    if (!font) {
        return;
    }
    currentFontAsset = std::move(font);
    if (engine::Text* label = fontTextDisplay.Get()) {
        label->SetText(ShortName(currentFontAsset->Name()));
    }
    if (fireSignal && _signalBus != nullptr) {
        // The signal carries a raw pointer; ownership stays with this button, whose
        // currentFontAsset holds the font until another is shown.
        _signalBus->Fire(FontSelectionChangedSignal{currentFontAsset.get()});
    }
}

void FontSelectionButton::OnSetActiveTrelkText(const SetActiveTrelkTextSignal& signal) {
    const TrelkTextStickerObject* text = signal.ActiveTextStickerObject;
    const TextSticker* record = text != nullptr ? text->TextStickerContent() : nullptr;
    if (record == nullptr || !record->TextFontName || record->TextFontName->empty()) {
        return;
    }
    // A font name that is not in the list leaves the current font and label as they are.
    for (const std::shared_ptr<engine::Font>& font : selectableFonts) {
        if (font->Name() == *record->TextFontName) {
            ShowFont(font, false);
            return;
        }
    }
}

}  // namespace trelk
