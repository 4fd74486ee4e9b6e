/*
 * Mirrors the device's planes as scene objects. ApplyFrame first drops everything if the session
 * number changed, then creates or updates planes from the device's change lists, refreshes
 * tracking states, handles removals and finally raises one planesChanged event for the frame.
 * _planes finds a plane by id while _order remembers the order of arrival, so the two must be
 * changed together.
 */
#include "platform/ar/ArPlaneManager.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/IArDevice.h"
#include "platform/ar/IArObjectTemplate.h"

namespace platform {

namespace {
const engine::Logger ArPlaneManagerLog("ArPlaneManager");
}

ArPlaneManager::~ArPlaneManager() = default;

std::vector<ArPlane*> ArPlaneManager::Trackables() const {
    std::vector<ArPlane*> out;
    out.reserve(_order.size());
    for (const TrackableId& id : _order) {
        // A handle whose plane is gone yields null and is skipped, so the result can be shorter
        // than TrackableCount.
        if (ArPlane* plane = GetPlane(id)) {
            out.push_back(plane);
        }
    }
    return out;
}

ArPlane* ArPlaneManager::GetPlane(TrackableId id) const {
    auto it = _planes.find(id);
    return it == _planes.end() ? nullptr : it->second.Get();
}

ArPlane* ArPlaneManager::CreatePlane(TrackableId id, ArSessionOrigin& origin) {
    engine::Handle<engine::GameObject> object;
    if (_planePrefab) {
        // A template that throws is logged and the plane still gets a bare object below, so one
        // bad template does not stop the frame.
        try {
            object = _planePrefab->Create(origin.GetTransform());
        } catch (const std::exception& error) {
            ArPlaneManagerLog.Error("The plane template failed: {}", error.what());
        }
    }
    if (!object) {
        object = engine::GameObject::Create("ARPlane", origin.GetTransform());
    }
    if (!object) {
        return nullptr;
    }
    object->SetName("ARPlane " + id.ToString());
    // The template may already carry an ArPlane, which is then used instead of adding a second.
    engine::Handle<ArPlane> plane = object->GetComponent<ArPlane>();
    if (!plane) {
        plane = object->AddComponent<ArPlane>();
    }
    plane->_trackableId = id;
    _planes[id] = plane;
    _order.push_back(id);
    return plane.Get();
}

void ArPlaneManager::DropAll() {
    for (auto& [id, plane] : _planes) {
        if (plane) {
            engine::Object::Destroy(&plane->GetGameObject());
        }
    }
    // Planes dropped here are not reported through planesChanged.
    _planes.clear();
    _order.clear();
}

void ArPlaneManager::ApplyFrame(IArDevice& device, ArSessionOrigin& origin) {
    if (device.SessionNumber() != _session) {
        DropAll();
        _session = device.SessionNumber();
    }
    const ArPlaneChanges& changes = device.PlaneChanges();
    ArPlanesChangedEventArgs args;
    // Added and updated planes take their pose and outline from the device's list.
    auto apply = [&](const ArDevicePlane& source, ArPlane& plane) {
        plane.GetTransform().SetLocalPositionAndRotation(source.pose.position,
                                                         source.pose.rotation);
        plane._alignment = source.alignment;
        plane._trackingState = source.trackingState;
        // Runs for every added or updated plane, so a plane that merely moved also gets a new
        // boundary version.
        plane.SetBoundary(source.boundary);
        // Raised last, so listeners see the new pose, alignment, tracking state and outline
        // together. It comes before the manager's planesChanged.
        plane.boundaryChanged.Raise(plane);
    };
    if (!changes.added.empty() || !changes.updated.empty()) {
        for (const ArDevicePlane& source : device.Planes()) {
            // Added wins over updated: an id in both lists is created and reported once, as added.
            const bool added = std::find(changes.added.begin(), changes.added.end(), source.id) !=
                               changes.added.end();
            const bool updated = !added && std::find(changes.updated.begin(), changes.updated.end(),
                                                     source.id) != changes.updated.end();
            if (added) {
                if (ArPlane* plane = CreatePlane(source.id, origin)) {
                    apply(source, *plane);
                    args.added.push_back(plane);
                }
            } else if (updated) {
                // An update for a plane that has no object here is ignored.
                if (ArPlane* plane = GetPlane(source.id)) {
                    apply(source, *plane);
                    args.updated.push_back(plane);
                }
            }
        }
    }
    // Tracking states change without the plane changing (tracking lost and found again).
    for (const ArDevicePlane& source : device.Planes()) {
        if (ArPlane* plane = GetPlane(source.id)) {
            plane->_trackingState = source.trackingState;
        }
    }
    for (const TrackableId& id : changes.removed) {
        auto it = _planes.find(id);
        if (it == _planes.end()) {
            continue;
        }
        if (ArPlane* plane = it->second.Get()) {
            args.removed.push_back(plane);
            // The object lives until the end of the frame, so the pointer in args.removed can
            // still be used by listeners of planesChanged.
            engine::Object::Destroy(&plane->GetGameObject());
        }
        // Erased from both containers before the event, so GetPlane and Trackables no longer
        // return the plane while listeners run.
        _planes.erase(it);
        std::erase(_order, id);
    }
    if (!args.added.empty() || !args.updated.empty() || !args.removed.empty()) {
        planesChanged.Raise(args);
    }
}

}  // namespace platform
