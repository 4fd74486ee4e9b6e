#pragma once
// The AR scene content of the asset pack on the session's managers: the plane visual for every
// new plane ("ARPlaneVisual") and the point-cloud visual ("ARPointCloudVisual"). Made when the
// scene's context is built, so the templates load while the scene starts and are ready before
// the first plane is found. Both AR scenes.

#include <memory>

namespace engine {
class AssetCatalog;
}
namespace platform {
class ArPlaneManager;
class ArPointCloudManager;
}  // namespace platform

namespace trelk {

class CatalogArObjectTemplate;

class ArSceneContent {
public:
    static constexpr const char* PlaneVisualKey = "ARPlaneVisual";
    static constexpr const char* PointCloudVisualKey = "ARPointCloudVisual";

    // Either manager may be null; the catalogue learns the AR components first.
    ArSceneContent(engine::AssetCatalog& catalog, platform::ArPlaneManager* planes,
                   platform::ArPointCloudManager* points);
    ~ArSceneContent();

    [[nodiscard]] const std::shared_ptr<CatalogArObjectTemplate>& PlaneVisual() const {
        return _planeVisual;
    }
    [[nodiscard]] const std::shared_ptr<CatalogArObjectTemplate>& PointCloudVisual() const {
        return _pointCloudVisual;
    }

private:
    std::shared_ptr<CatalogArObjectTemplate> _planeVisual;
    std::shared_ptr<CatalogArObjectTemplate> _pointCloudVisual;
};

}  // namespace trelk
