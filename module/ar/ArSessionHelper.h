#pragma once
// The one thin service every AR scene talks to the AR session through: plane detection and the
// feature-point cloud on and off, hit tests from the screen centre (the aiming point of the whole
// app: the user aims with the reticle and taps anywhere), anchors, the session reset the init
// view asks for, and the colour and fade of plane visuals. One per AR scene; the scene's context
// creates, initialises and disposes it. The session's managers are handed in by the context and
// may be missing (a scene without them): operations on a missing manager do nothing and hit
// tests find nothing. Main thread only.

#include "engine/base/math.h"
#include "engine/di/Lifecycle.h"
#include "module/ui/IArSessionReset.h"
#include "platform/ar/ArRaycastManager.h"
#include "platform/ar/ArTypes.h"

#include <memory>
#include <vector>

namespace engine {
class GameObject;
}

namespace platform {
class ArAnchor;
class ArAnchorManager;
class ArPlane;
class ArPlaneManager;
class ArPointCloudManager;
class ArSession;
class IArObjectTemplate;
}  // namespace platform

namespace trelk {

class ArSessionHelper final : public engine::IInitializable,
                              public engine::IDisposable,
                              public IArSessionReset {
public:
    ArSessionHelper(platform::ArPointCloudManager* arPointCloudManager,
                    platform::ArPlaneManager* arPlaneManager,
                    platform::ArRaycastManager* arRaycastManager,
                    platform::ArAnchorManager* arAnchorManager, platform::ArSession* arSession);
    ~ArSessionHelper() override;

    // The hits of the last hit test, shared by the whole process and overwritten by every hit
    // test: copy what must outlive the next one.
    [[nodiscard]] static std::vector<platform::ArRaycastHit>& HitResults();

    // Takes the screen centre (half the width and height in pixels).
    void Initialize() override;
    void Dispose() override;

    void ResetSession() override;

    void EnableARPointCloud(bool enable);
    void ToggleARPointCloud();
    void EnableARPlanes(bool enablePlaneManager, bool alsoTogglePlanes);
    void ToggleARPlanes();
    // Fades every tracked plane that has a fader to alpha 0 over `duration` seconds, then turns
    // plane detection and the plane objects off.
    void FadeOutActivePlanes(float duration);
    // false: new planes get no visual (the template waits here); true: they get it again.
    void TogglePlaneRendering(bool state);

    // Null for an unknown id or without a plane manager.
    [[nodiscard]] platform::ArPlane* GetPlaneById(platform::TrackableId id) const;
    // The selected colour on `focusedPlane` (may be null), the default colour on every other
    // tracked plane that has a colour handler.
    void UpdateFocusedPlaneState(platform::ArPlane* focusedPlane);

    // Hit tests from the screen centre into HitResults. The first form hands back the first hit
    // (the all-zero hit when there is none), the second the shared list itself.
    bool IsUserLookingAtPlane(platform::ArRaycastHit& hit, platform::TrackableType trackableTypes);
    bool IsUserLookingAtPlane(const std::vector<platform::ArRaycastHit>*& hits,
                              platform::TrackableType trackableTypes);
    bool IsUserLookingAtPlane(platform::TrackableType trackableTypes);

    // An anchor component on `object`, which tracking then keeps in place.
    platform::ArAnchor* AddAnchor(engine::GameObject& object);
    // An anchor on `plane` at `pose` (world); null when the anchor manager refuses (or is
    // missing).
    platform::ArAnchor* AttachAnchor(platform::ArPlane& plane, const platform::Pose& pose);

    [[nodiscard]] engine::Vector2 ScreenCenter() const { return _screenCenter; }
    [[nodiscard]] platform::ArPlaneManager* PlaneManager() const { return _arPlaneManager; }
    [[nodiscard]] platform::ArPointCloudManager* PointCloudManager() const {
        return _arPointCloudManager;
    }
    // The plane template held while plane rendering is off; null otherwise.
    [[nodiscard]] const std::shared_ptr<platform::IArObjectTemplate>& CachedPlaneTemplate() const {
        return _cachedPlaneTemplate;
    }

private:
    platform::ArPointCloudManager* _arPointCloudManager;
    platform::ArPlaneManager* _arPlaneManager;
    platform::ArRaycastManager* _arRaycastManager;
    platform::ArAnchorManager* _arAnchorManager;
    platform::ArSession* _arSession;
    engine::Vector2 _screenCenter;
    std::shared_ptr<platform::IArObjectTemplate> _cachedPlaneTemplate;
    // Cleared at disposal, so that a fade's timed callback after the scene ended does nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace trelk
