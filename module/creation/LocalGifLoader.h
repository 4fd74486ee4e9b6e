#pragma once
// Plays a GIF that comes with the app on the GIF player beside it: either a binary asset of the
// catalogue (AssetReference) or a file under the app's read-only content folder (URL, a path
// relative to that folder). It acts once, when its object starts. An empty loadUrl does nothing;
// a path that is absolute or climbs out of the folder (".."), a failed load or a missing player
// plays nothing and logs why. Main thread.

#include "engine/async/Task.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "module/ui/ViewGraphInitializer.h"

#include <filesystem>
#include <string>

namespace engine {
class AssetCatalog;
}

namespace trelk {

enum class GifLoadType { AssetReference = 0, URL = 1 };

class LocalGifLoader final : public engine::Component, public engine::IInjectable {
public:
    // Template data.
    // NOLINTBEGIN(readability-identifier-naming): the documents' names
    GifLoadType loadType = GifLoadType::AssetReference;
    trelk::AssetReference gifToLoad;
    std::string loadUrl;
    // NOLINTEND(readability-identifier-naming)

    // The asset catalogue (for AssetReference); without it, the running one.
    void Inject(engine::Resolver& resolver) override;

    // The folder URL paths are read from; the asset catalogue's folder unless set.
    static void SetReadOnlyContentFolder(std::filesystem::path folder);
    [[nodiscard]] static const std::filesystem::path& ReadOnlyContentFolder();

    // True once it has handed the player something to play.
    [[nodiscard]] bool HasLoaded() const { return _loaded; }

protected:
    void Start() override;

private:
    engine::Task<void> LoadAsset();

    engine::AssetCatalog* _catalog = nullptr;
    bool _loaded = false;
};

}  // namespace trelk
