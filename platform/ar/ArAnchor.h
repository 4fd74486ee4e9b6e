#pragma once
// An anchor: keeps its object where the device says a fixed point of the world is. Added to any
// object (the object's pose when the anchor is first tracked becomes the anchor's pose), or made
// by the anchor manager attached to a plane. Each frame the anchor manager moves the object to
// the device's pose for it. Main thread only.

#include "platform/ar/ArTrackable.h"

namespace platform {

class ArAnchor final : public ArTrackable {
public:
    ArAnchor() = default;
    ~ArAnchor() override;

    // The plane it is attached to; invalid when free.
    [[nodiscard]] TrackableId AttachedPlaneId() const { return _planeId; }
    // Whether the device knows it (false until the first frame that could add it).
    [[nodiscard]] bool IsRegistered() const { return GetTrackableId().IsValid(); }

protected:
    void OnEnable() override;
    void OnDestroy() override;

private:
    friend class ArAnchorManager;
    TrackableId _planeId;
    bool _ownedByManager = false;
};

}  // namespace platform
