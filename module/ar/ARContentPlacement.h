#pragma once
// Puts single template objects from the asset catalogue into the world at the surface under the
// screen centre: flat on a horizontal plane (turned away from the viewer), upright on a wall, at a
// feature point, or in front of the user when nothing is hit. Planes get an anchor attached to
// them and the object under it; other objects carry their own anchor. Every placed object is a
// template sticker and learns its template's key. One per creation or prototype scene.
//
// Placement tasks switch to the main thread first; the catalogue may complete on a later frame.
// A task fails (ContentPlacementError) when the session refuses the plane anchor (before anything
// is created) or the catalogue cannot make the object.

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Task.h"
#include "engine/base/math.h"
#include "engine/scene/Handle.h"
#include "module/ui/ViewGraphInitializer.h"
#include "platform/ar/ArRaycastManager.h"

#include <stdexcept>

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
namespace platform {
class ArAnchor;
class ArPlane;
}  // namespace platform

namespace trelk {

class ARFocalTarget;
class ArSessionHelper;
class CameraManager;

class ContentPlacementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ARContentPlacement {
public:
    // `focalTarget` may be null (a scene without a reticle: plane hits only, and objects in front
    // of the camera when nothing is hit).
    ARContentPlacement(ARFocalTarget* focalTarget, ArSessionHelper& arSessionHelper,
                       CameraManager& cameraManager, engine::AssetCatalog& assetManager);

    engine::Task<engine::Handle<engine::GameObject>> PlaceContent(AssetReference assetReference);

    engine::Task<engine::Handle<engine::GameObject>> SpawnOnPlane(AssetReference assetReference,
                                                                  platform::ArPlane& plane,
                                                                  platform::ArRaycastHit hit);
    engine::Task<engine::Handle<engine::GameObject>> SpawnOnHorizontalPlane(
        AssetReference assetReference, platform::ArPlane& plane, platform::ArRaycastHit hit,
        platform::ArAnchor& anchor);
    engine::Task<engine::Handle<engine::GameObject>> SpawnOnVerticalPlane(
        AssetReference assetReference, platform::ArPlane& plane, platform::ArRaycastHit hit,
        platform::ArAnchor& anchor);
    engine::Task<engine::Handle<engine::GameObject>> SpawnOnFeaturePoint(
        AssetReference assetReference, platform::ArRaycastHit hit);
    engine::Task<engine::Handle<engine::GameObject>> SpawnInFrontOfUser(
        AssetReference assetReference);
    // The object from its template at the world pose, under `parent` (null: world space).
    engine::Task<engine::Handle<engine::GameObject>> SpawnContentTemplate(
        AssetReference assetReference, engine::Vector3 position, engine::Quaternion rotation,
        engine::Transform* parent);

    // orientation: world up turned onto the plane's normal; zUp: looking along world up with the
    // normal as up.
    static void GetVerticalPlaneOrientation(const platform::ArRaycastHit& hit,
                                            const platform::ArPlane& plane,
                                            engine::Quaternion& orientation,
                                            engine::Quaternion& zUp);
    // The object's template sticker record gets the reference's key as its runtime key.
    static void AssignRuntimeKey(engine::GameObject& object, const AssetReference& assetReference);

private:
    engine::Handle<ARFocalTarget> _focalTarget;
    ArSessionHelper& _arSessionHelper;
    CameraManager& _cameraManager;
    engine::AssetCatalog& _assetManager;
};

}  // namespace trelk
