/*
 * Ties a tab to its theme: a click hands the button itself to the menu, while the full-size
 * atlases are requested on injection and given back on destruction. SetTheme has to run before
 * Inject, because Inject loads from the list that SetTheme stores and does so only once.
 */
#include "module/creation/StickerThemeButton.h"

#include "engine/assets/AssetCache.h"
#include "engine/assets/Assets.h"
#include "engine/di/Resolver.h"
#include "engine/ui/UiImage.h"
#include "module/creation/StickerMenu.h"

namespace trelk {

StickerThemeButton::~StickerThemeButton() = default;

void StickerThemeButton::SetTheme(StickerMenu* menu, engine::UiImage* icon,
                                  std::vector<std::string> iconAtlases,
                                  std::vector<std::string> stickerAtlases) {
    _menu = menu;
    iconImage = icon;
    stickerIconsAtlasAssetRefs = std::move(iconAtlases);
    stickersAtlasAssetRefs = std::move(stickerAtlases);
}

engine::UiImage* StickerThemeButton::IconImage() const {
    return iconImage.Get();
}

void StickerThemeButton::Inject(engine::Resolver& resolver) {
    _cache = resolver.TryResolve<engine::AssetCache>();
    // A repeated Inject must not request the atlases again, as OnDestroy unloads each entry a
    // single time. A call that found no cache leaves the flag unset, so a later one can still
    // load.
    if (_cache == nullptr || _loadedAtlases) {
        return;
    }
    _loadedAtlases = true;
    for (const std::string& atlas : stickersAtlasAssetRefs) {
        // Started and held by the cache; nobody waits for it.
        (void)_cache->GetOrLoad<engine::SpriteSheet>(atlas);
    }
}

void StickerThemeButton::HandleButtonClick() {
    if (StickerMenu* menu = _menu.Get()) {
        menu->SwitchTheme(this);
    }
}

void StickerThemeButton::OnDestroy() {
    // The flag pairs the two loops: a button that never requested its atlases unloads nothing.
    if (_cache != nullptr && _loadedAtlases) {
        for (const std::string& atlas : stickersAtlasAssetRefs) {
            _cache->Unload(atlas);
        }
    }
}

}  // namespace trelk
