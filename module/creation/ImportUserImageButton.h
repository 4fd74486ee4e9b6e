#pragma once
// Adds a photo from the phone's gallery as a sticker. The press fixes where it goes (the creation
// zone the camera looks at then); the picker opens, and the picked file is loaded no larger than
// the settings' largest side (downscaled by the engine's resampler) and added at that place. A
// press outside the creation zone reports it to analytics and opens nothing; a refused gallery
// shows "ImagesPermissionDenied"; a cancelled pick or a file that is not a usable picture adds
// nothing. In editor runs the settings' test picture stands in for the pick.
//
// A button component of the creation scene; its collaborators come from the scene's context
// (the analytics manager and the catalogue are optional).

#include "engine/async/Task.h"
#include "engine/di/IInjectable.h"
#include "module/ar/HitData.h"
#include "module/core/Settings.h"
#include "module/ui/BaseButtonBehaviour.h"

#include <filesystem>
#include <memory>

namespace engine {
class AssetCatalog;
class Texture2D;
}  // namespace engine
namespace platform {
class IGalleryService;
}

namespace trelk {

class ArAnalyticsManager;
class CameraManager;
class ICreationToolsManager;

class ImportUserImageButton final : public BaseButtonBehaviour, public engine::IInjectable {
public:
    void Inject(engine::Resolver& resolver) override;

    // The place taken at the last press (valid from a press to the next one).
    [[nodiscard]] const HitData& LastHitData() const { return hitData; }
    // True while a pick or load started by a press is running.
    [[nodiscard]] bool IsImporting() const { return _importing; }

protected:
    void HandleButtonClick() override;

private:
    engine::Task<void> ImportAsync(HitData place);
    engine::Task<void> AddEditorImageAsync(HitData place);
    // The picture no larger than the settings allow, on a worker when it must shrink.
    engine::Task<std::shared_ptr<engine::Texture2D>> FitToMaxSize(
        std::shared_ptr<engine::Texture2D> texture);

    HitData hitData;  // NOLINT(readability-identifier-naming): the documents' name
    ICreationToolsManager* _creationToolsManager = nullptr;
    CameraManager* _cameraManager = nullptr;
    AppSettings _appSettings;
    ArAnalyticsManager* _analytics = nullptr;
    platform::IGalleryService* _gallery = nullptr;
    engine::AssetCatalog* _catalog = nullptr;
    bool _importing = false;
};

}  // namespace trelk
