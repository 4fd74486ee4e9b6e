#pragma once
// The common part of the objects the framework tracks (planes, the point cloud, anchors): the
// device's id and the tracking state of the last frame. Their transforms follow the device's
// poses; the managers that own them write both.

#include "engine/scene/Component.h"
#include "platform/ar/ArTypes.h"

namespace platform {

class ArTrackable : public engine::Component {
public:
    [[nodiscard]] TrackableId GetTrackableId() const { return _trackableId; }
    [[nodiscard]] TrackingState GetTrackingState() const { return _trackingState; }

protected:
    ArTrackable() = default;

private:
    friend class ArPlaneManager;
    friend class ArPointCloudManager;
    friend class ArAnchorManager;
    TrackableId _trackableId;
    TrackingState _trackingState = TrackingState::None;
};

}  // namespace platform
