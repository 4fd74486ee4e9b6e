#pragma once
// The text tool's font button: it loads the default font and every font carrying the UI fonts'
// label, and each click moves on to the next of them (wrapping), showing its short name and
// announcing it (FontSelectionChangedSignal). Activating a text shows that text's font without
// announcing it and without moving the position the next click advances from. Clicks before the
// fonts have loaded are ignored; with no fonts, a click changes nothing. A scene component on the
// text tool view; main thread.

#include "engine/base/Connection.h"
#include "engine/async/Task.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/core/TrelkSignals.h"
#include "module/ui/BaseButtonBehaviour.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class AssetCatalog;
class Font;
class SignalBus;
class Text;
}  // namespace engine

namespace trelk {

// Where the selectable fonts are: the default font's catalogue key and the label all of them
// carry (the pack's "LocalizedFontData").
struct LocalizedFontData {
    std::string DefaultFontAssetRef = "Font_Sans";
    std::string UIFontsLabelRef = "UIFonts";
};

class FontSelectionButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    ~FontSelectionButton() override;

    void SetFontData(LocalizedFontData data) { localizedFontData = std::move(data); }
    void SetFontTextDisplay(engine::Text* text);
    void Inject(engine::Resolver& resolver) override;

    [[nodiscard]] bool IsLoaded() const { return _loaded; }
    // Null until one is shown.
    [[nodiscard]] const engine::Font* CurrentFontAsset() const { return currentFontAsset.get(); }
    [[nodiscard]] int CurrentFontAssetIndex() const { return currentFontAssetIndex; }
    [[nodiscard]] const std::vector<std::shared_ptr<engine::Font>>& SelectableFonts() const {
        return selectableFonts;
    }

    // The label's text for a font name: the first piece when the trimmed name is split before
    // each capital A-Z, or the second when the first is empty ("SunnyHandBold" -> "Sunny").
    [[nodiscard]] static std::string ShortName(const std::string& fontName);

protected:
    void HandleButtonClick() override;

private:
    engine::Task<void> LoadFonts();
    void ShowFont(std::shared_ptr<engine::Font> font, bool fireSignal);
    void OnSetActiveTrelkText(const TrelkSignals::CreationTools::SetActiveTrelkTextSignal& signal);

    LocalizedFontData localizedFontData;  // NOLINT(readability-identifier-naming)
    engine::Handle<engine::Text> fontTextDisplay;  // NOLINT(readability-identifier-naming)
    std::shared_ptr<engine::Font> currentFontAsset;  // NOLINT(readability-identifier-naming)
    std::vector<std::shared_ptr<engine::Font>> selectableFonts;  // NOLINT(readability-identifier-naming)
    int currentFontAssetIndex = -1;  // NOLINT(readability-identifier-naming)
    bool _loaded = false;
    engine::AssetCatalog* _catalog = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    engine::Connection _onActiveText;
};

}  // namespace trelk
