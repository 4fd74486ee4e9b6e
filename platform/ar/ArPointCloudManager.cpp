/*
 * Keeps a single point cloud object in step with the device's feature points. ApplyFrame drops the
 * cloud when the session number changes, refreshes its tracking state, and creates the object when
 * the first points arrive. It then copies the points into three parallel arrays and raises the
 * cloud's own event, followed by the manager's.
 */
#include "platform/ar/ArPointCloudManager.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "platform/ar/ArPointCloud.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/IArDevice.h"
#include "platform/ar/IArObjectTemplate.h"

namespace platform {

namespace {
const engine::Logger ArPointCloudManagerLog("ArPointCloudManager");
}

ArPointCloudManager::~ArPointCloudManager() = default;

std::vector<ArPointCloud*> ArPointCloudManager::Trackables() const {
    std::vector<ArPointCloud*> out;
    if (ArPointCloud* cloud = _cloud.Get()) {
        out.push_back(cloud);
    }
    return out;
}

void ArPointCloudManager::DropAll() {
    if (ArPointCloud* cloud = _cloud.Get()) {
        engine::Object::Destroy(&cloud->GetGameObject());
    }
    // Cleared at once, so later calls see no cloud even before the object is really destroyed.
    _cloud = nullptr;
}

void ArPointCloudManager::ApplyFrame(IArDevice& device, ArSessionOrigin& origin) {
    if (device.SessionNumber() != _session) {
        DropAll();
        _session = device.SessionNumber();
    }
    ArPointCloud* cloud = _cloud.Get();
    const TrackingState state = device.CameraTrackingState();
    // Done before the early return, so the state stays current while the points are unchanged or
    // the manager is disabled.
    if (cloud != nullptr) {
        cloud->_trackingState = state;
    }
    if (!device.FeaturePointsChanged() || !IsActiveAndEnabled()) {
        return;
    }
    if (cloud == nullptr) {
        // No object is made for an empty set, but a cloud that already exists goes on below and
        // has its arrays emptied.
        if (device.FeaturePoints().empty()) {
            return;
        }
        engine::Handle<engine::GameObject> object;
        if (_prefab) {
            try {
                object = _prefab->Create(origin.GetTransform());
            } catch (const std::exception& error) {
                ArPointCloudManagerLog.Error("The point cloud template failed: {}", error.what());
            }
        }
        if (!object) {
            // Used when there is no template, or when it threw or returned nothing.
            object = engine::GameObject::Create("ARPointCloud", origin.GetTransform());
        }
        if (!object) {
            return;
        }
        object->SetName("ARPointCloud " + device.PointCloudId().ToString());
        engine::Handle<ArPointCloud> handle = object->GetComponent<ArPointCloud>();
        if (!handle) {
            handle = object->AddComponent<ArPointCloud>();
        }
        handle->_trackableId = device.PointCloudId();
        handle->_trackingState = state;
        _cloud = handle;
        cloud = handle.Get();
    }
    const auto& points = device.FeaturePoints();
    // The three arrays share one size, so index i means the same point in each.
    cloud->_positions.resize(points.size());
    cloud->_identifiers.resize(points.size());
    cloud->_confidence.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        cloud->_positions[i] = points[i].position;
        cloud->_identifiers[i] = points[i].id;
        cloud->_confidence[i] = points[i].confidence;
    }
    cloud->updated.Raise(*cloud);
    pointCloudsChanged.Raise(*cloud);
}

}  // namespace platform
