#pragma once
// Detected planes as scene objects under the session origin. While the component is enabled the
// session asks the device to detect planes; disabling it stops detection (planes found so far
// stay, and stop updating). Each plane the device adds gets an object made from the plane
// template (when one is set) with an ArPlane on it; updates move it and change its boundary;
// removals and session resets destroy it. Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"
#include "platform/ar/ArTypes.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class ArPlane;
class ArSessionOrigin;
class IArDevice;
class IArObjectTemplate;

struct ArPlanesChangedEventArgs {
    std::vector<ArPlane*> added;
    std::vector<ArPlane*> updated;
    // Still alive during the event; destroyed at the end of the frame.
    std::vector<ArPlane*> removed;
};

class ArPlaneManager final : public engine::Component {
public:
    ArPlaneManager() = default;
    ~ArPlaneManager() override;

    // The template new planes are made from; null: bare objects (no visual).
    [[nodiscard]] const std::shared_ptr<IArObjectTemplate>& PlanePrefab() const {
        return _planePrefab;
    }
    void SetPlanePrefab(std::shared_ptr<IArObjectTemplate> prefab) {
        _planePrefab = std::move(prefab);
    }

    // Tracked planes in the order they were added.
    [[nodiscard]] std::vector<ArPlane*> Trackables() const;
    [[nodiscard]] int TrackableCount() const { return static_cast<int>(_order.size()); }
    // Null for an unknown id.
    [[nodiscard]] ArPlane* GetPlane(TrackableId id) const;

    engine::UiEvent<const ArPlanesChangedEventArgs&> planesChanged;

    // For the session: applies the device's frame.
    void ApplyFrame(IArDevice& device, ArSessionOrigin& origin);
    // For the session: destroys every plane.
    void DropAll();

private:
    ArPlane* CreatePlane(TrackableId id, ArSessionOrigin& origin);

    std::shared_ptr<IArObjectTemplate> _planePrefab;
    std::unordered_map<TrackableId, engine::Handle<ArPlane>> _planes;
    std::vector<TrackableId> _order;
    uint64_t _session = 0;
};

}  // namespace platform
