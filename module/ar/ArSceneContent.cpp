/*
 * Registers the AR component types, then hands each manager that is present a catalogue template
 * for its visuals.
 */
#include "module/ar/ArSceneContent.h"

#include "engine/assets/AssetCatalog.h"
#include "module/ar/ArComponents.h"
#include "module/ar/CatalogArObjectTemplate.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloudManager.h"

namespace trelk {

ArSceneContent::ArSceneContent(engine::AssetCatalog& catalog, platform::ArPlaneManager* planes,
                               platform::ArPointCloudManager* points) {
    // Has to come first: the templates name these component types, and the catalogue can build
    // them only once they are registered.
    RegisterArComponents(catalog.Components());
    if (planes != nullptr) {
        _planeVisual = std::make_shared<CatalogArObjectTemplate>(catalog, PlaneVisualKey);
        planes->SetPlanePrefab(_planeVisual);
    }
    if (points != nullptr) {
        _pointCloudVisual = std::make_shared<CatalogArObjectTemplate>(catalog, PointCloudVisualKey);
        points->SetPointCloudPrefab(_pointCloudVisual);
    }
}

ArSceneContent::~ArSceneContent() = default;

}  // namespace trelk
