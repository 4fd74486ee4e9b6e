#pragma once
// Anchors: the ArAnchor components of the scene, registered with the device as they appear and
// moved to the device's poses each frame. AttachAnchor makes one on a plane. A session reset
// drops the device's anchors: objects the manager made are destroyed, anchors added to other
// objects stay where they are and register again (a fresh anchor at their pose). Main thread.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "platform/ar/ArTypes.h"

#include <vector>

namespace platform {

class ArAnchor;
class ArPlane;
class ArSessionOrigin;
class IArDevice;

class ArAnchorManager final : public engine::Component {
public:
    ArAnchorManager() = default;
    ~ArAnchorManager() override;

    // A new anchor object under the session origin at the world pose, attached to the plane;
    // null when there is no session or device, or the device refuses (not tracking, a plane it
    // does not know).
    ArAnchor* AttachAnchor(ArPlane& plane, const Pose& worldPose);
    // Anchors known to the device, in the order they were registered.
    [[nodiscard]] std::vector<ArAnchor*> Trackables() const;

    void ApplyFrame(IArDevice& device, ArSessionOrigin& origin);
    // For the session, after the device was reset (it has forgotten its anchors).
    void DropAll();

private:
    bool Register(ArAnchor& anchor, IArDevice& device, ArSessionOrigin& origin);

    uint64_t _session = 0;
};

}  // namespace platform
