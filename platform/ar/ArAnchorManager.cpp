/*
 * Ties ArAnchor components to anchors held by the device. There are two ways in: AttachAnchor adds
 * a device anchor first and then builds an object for it, while ApplyFrame finds live components
 * without an id and passes them to Register. Once an anchor has an id, ApplyFrame copies the
 * device's tracking state and pose onto it, converting from session to world space. A change of
 * session number runs DropAll before that loop, so ids from the old session are not looked up in
 * the new one.
 */
#include "platform/ar/ArAnchorManager.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/IArDevice.h"

#include <algorithm>

namespace platform {

namespace detail {
// Returned by reference, so loops that run engine or device calls copy it first; Trackables reads
// it directly because its loop changes nothing.
std::vector<ArAnchor*>& LiveAnchors();
}

ArAnchorManager::~ArAnchorManager() = default;

std::vector<ArAnchor*> ArAnchorManager::Trackables() const {
    std::vector<ArAnchor*> out;
    for (ArAnchor* anchor : detail::LiveAnchors()) {
        if (anchor->IsRegistered()) {
            out.push_back(anchor);
        }
    }
    return out;
}

ArAnchor* ArAnchorManager::AttachAnchor(ArPlane& plane, const Pose& worldPose) {
    ArSession* session = ArSession::Active();
    ArSessionOrigin* origin = ArSessionOrigin::Active();
    IArDevice* device = session != nullptr ? session->Device() : nullptr;
    if (device == nullptr || origin == nullptr) {
        return nullptr;
    }
    // The device works in session space, so the world pose is converted before it is handed over.
    const Pose sessionPose = origin->WorldToSession(worldPose);
    const std::optional<TrackableId> id = device->AddAnchor(sessionPose, plane.GetTrackableId());
    if (!id) {
        return nullptr;
    }
    engine::Handle<engine::GameObject> object =
        engine::GameObject::Create("Anchor " + id->ToString(), origin->GetTransform());
    if (!object) {
        // Gives the device anchor back; otherwise the device would go on holding one that no
        // component refers to.
        device->RemoveAnchor(*id);
        return nullptr;
    }
    // The object is a child of the origin, so the session pose serves as its local pose without
    // converting back to world.
    object->GetTransform().SetLocalPositionAndRotation(sessionPose.position, sessionPose.rotation);
    engine::Handle<ArAnchor> anchor = object->AddComponent<ArAnchor>();
    // Setting the id here marks the anchor as registered, which keeps ApplyFrame from adding a
    // second device anchor for it.
    anchor->_trackableId = *id;
    anchor->_planeId = plane.GetTrackableId();
    anchor->_ownedByManager = true;
    anchor->_trackingState = device->AnchorTrackingState(*id);
    return anchor.Get();
}

bool ArAnchorManager::Register(ArAnchor& anchor, IArDevice& device, ArSessionOrigin& origin) {
    const engine::Transform& t = anchor.GetTransform();
    const Pose sessionPose = origin.WorldToSession({t.Position(), t.Rotation()});
    // The plane id is invalid for a free anchor and is passed on as it is.
    const std::optional<TrackableId> id = device.AddAnchor(sessionPose, anchor._planeId);
    if (!id) {
        return false;
    }
    anchor._trackableId = *id;
    anchor._trackingState = device.AnchorTrackingState(*id);
    return true;
}

void ArAnchorManager::ApplyFrame(IArDevice& device, ArSessionOrigin& origin) {
    if (device.SessionNumber() != _session) {
        // Zero means no session has been seen yet, so anchors that AttachAnchor made before the
        // first frame are kept.
        if (_session != 0) {
            DropAll();
        }
        _session = device.SessionNumber();
    }
    // A copy: moving an anchor's object never adds or removes anchors, but be safe against
    // components destroyed at once by a listener.
    const std::vector<ArAnchor*> anchors = detail::LiveAnchors();
    for (ArAnchor* anchor : anchors) {
        if (!anchor->IsActiveAndEnabled()) {
            continue;
        }
        if (!anchor->IsRegistered()) {
            // Tried again each frame until the device accepts it (it refuses while not tracking).
            Register(*anchor, device, origin);
            // A newly accepted anchor stays at the pose it was registered with and takes its first
            // device pose on a later frame.
            continue;
        }
        anchor->_trackingState = device.AnchorTrackingState(anchor->GetTrackableId());
        // Without a pose the object stays where it is, though its tracking state has been
        // refreshed.
        if (const std::optional<Pose> pose = device.AnchorPose(anchor->GetTrackableId())) {
            const Pose world = origin.SessionToWorld(*pose);
            engine::Transform& t = anchor->GetTransform();
            // Compares with the object's present transform, so steps below the tolerance add up
            // until they are written together, and an object moved by other code is put back.
            if (!ApproxEqual(t.Position(), world.position, 1e-6f) ||
                !SameRotation(t.Rotation(), world.rotation, 1e-4f)) {
                t.SetPositionAndRotation(world.position, world.rotation);
            }
        }
    }
}

void ArAnchorManager::DropAll() {
    // The device has forgotten its anchors already (it was reset).
    const std::vector<ArAnchor*> anchors = detail::LiveAnchors();
    for (ArAnchor* anchor : anchors) {
        if (!anchor->IsRegistered()) {
            continue;
        }
        // With the id cleared, an anchor added to some other object goes through Register again at
        // its current pose, in the same ApplyFrame call if that is what called DropAll.
        anchor->_trackableId = TrackableId::InvalidId();
        anchor->_trackingState = TrackingState::None;
        if (anchor->_ownedByManager) {
            engine::Object::Destroy(&anchor->GetGameObject());
        }
    }
}

}  // namespace platform
