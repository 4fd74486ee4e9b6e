/*
 * Casts a ray on the active session's device and turns the device's session-space hits into
 * world-space ones. The screen overload only builds a world ray from the origin's camera and
 * passes it on. The ray overload moves that ray into session space, lets the device do the search,
 * then converts each hit and links it to its scene object. Hits keep the device's order.
 */
#include "platform/ar/ArRaycastManager.h"

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloud.h"
#include "platform/ar/ArPointCloudManager.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/IArDevice.h"

namespace platform {

namespace {
// Kept between calls so that per-frame hit tests do not allocate.
std::vector<ArDeviceHit> s_deviceHits;
}  // namespace

bool ArRaycastManager::Raycast(engine::Vector2 screenPoint, std::vector<ArRaycastHit>& hits,
                               TrackableType types) {
    // Needed here too, because the early return below never reaches the other overload, and a
    // failed call must not leave old hits behind.
    hits.clear();
    ArSessionOrigin* origin = ArSessionOrigin::Active();
    engine::Camera* camera = origin != nullptr ? origin->Camera() : nullptr;
    if (camera == nullptr) {
        return false;
    }
    return Raycast(camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0.0f}), hits, types);
}

bool ArRaycastManager::Raycast(const engine::Ray& worldRay, std::vector<ArRaycastHit>& hits,
                               TrackableType types) {
    hits.clear();
    ArSession* session = ArSession::Active();
    ArSessionOrigin* origin = ArSessionOrigin::Active();
    IArDevice* device = session != nullptr ? session->Device() : nullptr;
    if (device == nullptr || origin == nullptr) {
        return false;
    }
    // The device knows only session space, so the world ray goes through the inverse of the
    // origin's pose.
    const engine::Ray sessionRay(origin->WorldToSessionPoint(worldRay.origin),
                                 origin->WorldToSessionDirection(worldRay.direction));
    if (!device->Raycast(sessionRay, types, s_deviceHits)) {
        return false;
    }
    ArPlaneManager* planes = origin->GetComponent<ArPlaneManager>().Get();
    ArPointCloudManager* points = origin->GetComponent<ArPointCloudManager>().Get();
    hits.reserve(s_deviceHits.size());
    for (const ArDeviceHit& source : s_deviceHits) {
        ArRaycastHit hit;
        hit.pose = origin->SessionToWorld(source.pose);
        // Carried over unchanged: the origin's pose only rotates and moves, so lengths are equal
        // in both spaces.
        hit.distance = source.distance;
        hit.hitType = source.hitType;
        hit.trackableId = source.trackableId;
        // Planes is 15, the four plane flags together. A hit type of 5 gives 5 & 15 = 5 and is
        // looked up as a plane; FeaturePoint, 16, gives 0 and goes to the point clouds.
        if (HasAny(source.hitType, TrackableType::Planes)) {
            if (planes != nullptr) {
                hit.trackable = planes->GetPlane(source.trackableId);
            }
        } else if (points != nullptr) {
            for (ArPointCloud* cloud : points->Trackables()) {
                if (cloud->GetTrackableId() == source.trackableId) {
                    hit.trackable = cloud;
                }
            }
        }
        // A hit whose manager or object was not found is still reported, with an empty trackable.
        hits.push_back(hit);
    }
    return !hits.empty();
}

}  // namespace platform
