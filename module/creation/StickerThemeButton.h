#pragma once
// A theme tab of the sticker menu: a click opens its theme in the menu. Its theme is one or more
// icon atlases (loaded while the theme is shown) and the matching full-size sticker atlases,
// which the button loads as soon as it has its collaborators and keeps loaded until it is
// destroyed, so that placing a sticker finds its sheet in memory. A scene component; main
// thread.

#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/ui/BaseButtonBehaviour.h"

#include <string>
#include <vector>

namespace engine {
class AssetCache;
class UiImage;
}  // namespace engine

namespace trelk {

class StickerMenu;

class StickerThemeButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    ~StickerThemeButton() override;

    void SetTheme(StickerMenu* menu, engine::UiImage* iconImage, std::vector<std::string> iconAtlases,
                  std::vector<std::string> stickerAtlases);
    void Inject(engine::Resolver& resolver) override;

    [[nodiscard]] engine::UiImage* IconImage() const;
    [[nodiscard]] const std::vector<std::string>& StickerIconsAtlasAssetRefs() const {
        return stickerIconsAtlasAssetRefs;
    }

protected:
    void HandleButtonClick() override;
    void OnDestroy() override;

private:
    engine::Handle<StickerMenu> _menu;
    engine::Handle<engine::UiImage> iconImage;               // NOLINT(readability-identifier-naming)
    std::vector<std::string> stickerIconsAtlasAssetRefs;     // NOLINT(readability-identifier-naming)
    std::vector<std::string> stickersAtlasAssetRefs;         // NOLINT(readability-identifier-naming)
    engine::AssetCache* _cache = nullptr;
    bool _loadedAtlases = false;
};

}  // namespace trelk
