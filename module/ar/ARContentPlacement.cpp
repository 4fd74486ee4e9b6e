/*
 * Creates a content template at the best spot the AR session offers and ties it to an anchor.
 * PlaceContent casts a ray and picks one of three ways: on a plane, on another trackable such as a
 * feature point, or in front of the user when nothing is hit. All of them create the object
 * through SpawnContentTemplate, which also records the asset key on it, and then set its final
 * rotation where needed. On a plane the anchor comes first and becomes the parent; in the other
 * cases it is added to the finished object. Failures reach the caller as ContentPlacementError.
 */
#include "module/ar/ARContentPlacement.h"

#include "engine/async/Awaitables.h"
#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/ArSessionHelper.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/core/CameraManager.h"
#include "module/records/StickerRecords.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArPlane.h"

namespace trelk {

namespace {
const engine::Logger ARContentPlacementLog("ARContentPlacement");
}

ARContentPlacement::ARContentPlacement(ARFocalTarget* focalTarget, ArSessionHelper& arSessionHelper,
                                       CameraManager& cameraManager,
                                       engine::AssetCatalog& assetManager)
    : _focalTarget(focalTarget),
      _arSessionHelper(arSessionHelper),
      _cameraManager(cameraManager),
      _assetManager(assetManager) {
}

engine::Task<engine::Handle<engine::GameObject>> ARContentPlacement::PlaceContent(
    AssetReference assetReference) {
    // The steps below read and change scene objects, so the work moves to the main thread before
    // the first of them.
    co_await engine::SwitchToMainThread();
    const platform::TrackableType types =
        _focalTarget ? _focalTarget->TrackingTypes() : platform::TrackableType::PlaneWithinPolygon;
    platform::ArRaycastHit hit;
    if (!_arSessionHelper.IsUserLookingAtPlane(hit, types)) {
        co_return co_await SpawnInFrontOfUser(std::move(assetReference));
    }
    // The type of the trackable that was hit decides: a hit that is not an ArPlane falls through
    // to the feature point case.
    if (platform::ArPlane* plane = hit.trackable.As<platform::ArPlane>().Get()) {
        co_return co_await SpawnOnPlane(std::move(assetReference), *plane, hit);
    }
    co_return co_await SpawnOnFeaturePoint(std::move(assetReference), hit);
}

engine::Task<engine::Handle<engine::GameObject>> ARContentPlacement::SpawnOnPlane(
    AssetReference assetReference, platform::ArPlane& plane, platform::ArRaycastHit hit) {
    platform::ArAnchor* anchor = _arSessionHelper.AttachAnchor(plane, hit.pose);
    // Checked before anything is created, so a refused anchor leaves no object behind in the
    // scene.
    if (anchor == nullptr) {
        throw ContentPlacementError("the AR session refused an anchor on plane " +
                                    plane.GetTrackableId().ToString());
    }
    if (plane.Alignment() == platform::PlaneAlignment::Vertical) {
        co_return co_await SpawnOnVerticalPlane(std::move(assetReference), plane, hit, *anchor);
    }
    // Every alignment other than Vertical is handled as horizontal.
    co_return co_await SpawnOnHorizontalPlane(std::move(assetReference), plane, hit, *anchor);
}

engine::Task<engine::Handle<engine::GameObject>> ARContentPlacement::SpawnOnHorizontalPlane(
    AssetReference assetReference, platform::ArPlane& /*plane*/, platform::ArRaycastHit hit,
    platform::ArAnchor& anchor) {
    engine::Handle<engine::GameObject> object = co_await SpawnContentTemplate(
        std::move(assetReference), hit.pose.position, hit.pose.rotation, &anchor.GetTransform());
    engine::Transform& t = object->GetTransform();
    engine::Vector3 away = t.Position();
    if (const engine::Transform* camera = _cameraManager.MainCameraTransform()) {
        away -= camera->Position();
    }
    // Dropping the height keeps the object level however steeply the user looks down. With the
    // camera at (0, 1.5, 0) and the object at (0, 0, 2) the direction is (0, -1.5, 2) and becomes
    // (0, 0, 2). Without a camera the direction is taken from the world origin.
    away.y = 0.0f;
    // Flat on the surface: local up away from the viewer, local forward down into it.
    t.SetRotation(engine::Quaternion::LookRotation(away, engine::Vector3::Up()));
    t.Rotate(engine::Vector3::Right(), 90.0f, engine::Space::Self);
    co_return object;
}

// Gives two rotations: `orientation` turns world up onto the plane's normal and serves as the pose
// the object is created with; `zUp` points local forward to world up with local up along the
// normal, and is the base of the final pose.
void ARContentPlacement::GetVerticalPlaneOrientation(const platform::ArRaycastHit& hit,
                                                     const platform::ArPlane& plane,
                                                     engine::Quaternion& orientation,
                                                     engine::Quaternion& zUp) {
    const engine::Vector3 normal = plane.Normal();
    orientation = engine::Quaternion::FromToRotation(engine::Vector3::Up(), normal);
    // The point one unit below the hit serves only to form a direction: subtracting it from the
    // hit gives world up wherever the hit lies.
    const engine::Vector3 below = hit.pose.position - engine::Vector3::Up();
    zUp = engine::Quaternion::LookRotation(hit.pose.position - below, normal);
}

engine::Task<engine::Handle<engine::GameObject>> ARContentPlacement::SpawnOnVerticalPlane(
    AssetReference assetReference, platform::ArPlane& plane, platform::ArRaycastHit hit,
    platform::ArAnchor& anchor) {
    engine::Quaternion orientation;
    engine::Quaternion zUp;
    GetVerticalPlaneOrientation(hit, plane, orientation, zUp);
    engine::Handle<engine::GameObject> object = co_await SpawnContentTemplate(
        std::move(assetReference), hit.pose.position, orientation, &anchor.GetTransform());
    // Upright on the wall: local up is world up, local forward into the wall.
    object->GetTransform().SetRotation(zUp);
    // The quarter turn about local right moves forward to where down was and up to where forward
    // was. For a wall with normal (0, 0, -1), `zUp` has forward (0, 1, 0) and up (0, 0, -1); after
    // the turn, up is (0, 1, 0) and forward is (0, 0, 1), into the wall.
    object->GetTransform().Rotate(engine::Vector3::Right(), 90.0f, engine::Space::Self);
    co_return object;
}

engine::Task<engine::Handle<engine::GameObject>> ARContentPlacement::SpawnOnFeaturePoint(
    AssetReference assetReference, platform::ArRaycastHit hit) {
    engine::Handle<engine::GameObject> object = co_await SpawnContentTemplate(
        std::move(assetReference), hit.pose.position, hit.pose.rotation, nullptr);
    // There is no plane to attach to, so the object is created without a parent and the anchor is
    // put on the object itself.
    _arSessionHelper.AddAnchor(*object);
    co_return object;
}

engine::Task<engine::Handle<engine::GameObject>> ARContentPlacement::SpawnInFrontOfUser(
    AssetReference assetReference) {
    const engine::Transform* camera = _cameraManager.MainCameraTransform();
    // Fallback pose: one forward step from the camera, or from the world origin when there is no
    // camera. An active visual of the focal target replaces both position and rotation below, so
    // the content appears where the user sees the marker.
    engine::Vector3 position =
        camera != nullptr ? camera->Position() + camera->Forward() : engine::Vector3::Forward();
    engine::Quaternion rotation =
        camera != nullptr ? camera->Rotation() : engine::Quaternion::Identity();
    if (_focalTarget) {
        if (engine::GameObject* visual = _focalTarget->CurrentActiveStateObject()) {
            position = visual->GetTransform().Position();
            rotation = visual->GetTransform().Rotation();
        }
    }
    engine::Handle<engine::GameObject> object =
        co_await SpawnContentTemplate(std::move(assetReference), position, rotation, nullptr);
    _arSessionHelper.AddAnchor(*object);
    // The camera is looked up again because creating the object may have suspended this coroutine,
    // and the one found earlier may no longer be the main camera.
    if (const engine::Transform* eye = _cameraManager.MainCameraTransform()) {
        engine::Transform& t = object->GetTransform();
        // Along the line of sight, keeping the object's own up.
        t.SetRotation(engine::Quaternion::LookRotation(t.Position() - eye->Position(), t.Up()));
    }
    co_return object;
}

engine::Task<engine::Handle<engine::GameObject>> ARContentPlacement::SpawnContentTemplate(
    AssetReference assetReference, engine::Vector3 position, engine::Quaternion rotation,
    engine::Transform* parent) {
    // Position and rotation are given in world space, so they hold even when the parent is an
    // anchor with a pose of its own.
    engine::AssetOperation<engine::Handle<engine::GameObject>> operation =
        _assetManager.Instantiate(
            assetReference.Key,
            {.Parent = parent, .Position = position, .Rotation = rotation, .WorldSpace = true});
    // An operation that is already finished is used at once, without suspending.
    if (!operation.IsDone()) {
        co_await operation;
    }
    // An operation that succeeded but holds no object is treated as a failure too, so callers can
    // use the returned handle without testing it.
    if (!operation.Succeeded() || !operation.Result()) {
        throw ContentPlacementError("the template \"" + assetReference.Key +
                                    "\" could not be made: " + operation.Error());
    }
    engine::Handle<engine::GameObject> object = operation.Result();
    AssignRuntimeKey(*object, assetReference);
    co_return object;
}

void ARContentPlacement::AssignRuntimeKey(engine::GameObject& object,
                                          const AssetReference& assetReference) {
    engine::Handle<TrelkTemplateStickerObject> sticker =
        object.GetComponent<TrelkTemplateStickerObject>();
    if (!sticker) {
        // Not trelk content (a placed GIF): it has no record to carry the key.
        return;
    }
    TemplateSticker* content = sticker->TemplateStickerContent();
    if (content == nullptr) {
        // A missing template sticker is logged but does not undo the placement: the object is
        // still returned, only without its key.
        ARContentPlacementLog.Error("Template '{}' has no template sticker to record its key",
                                    assetReference.Key);
        return;
    }
    content->RuntimeKey = JsonValue::FromString(assetReference.Key);
}

}  // namespace trelk
