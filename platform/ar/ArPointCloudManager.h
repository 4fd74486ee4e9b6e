#pragma once
// The device's feature points as one point-cloud object under the session origin (made from the
// point-cloud template when set). While the component is enabled the session asks the device for
// feature points; disabled, the points stop changing. Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"
#include "platform/ar/ArTypes.h"

#include <memory>
#include <vector>

namespace platform {

class ArPointCloud;
class ArSessionOrigin;
class IArDevice;
class IArObjectTemplate;

class ArPointCloudManager final : public engine::Component {
public:
    ArPointCloudManager() = default;
    ~ArPointCloudManager() override;

    [[nodiscard]] const std::shared_ptr<IArObjectTemplate>& PointCloudPrefab() const {
        return _prefab;
    }
    void SetPointCloudPrefab(std::shared_ptr<IArObjectTemplate> prefab) {
        _prefab = std::move(prefab);
    }

    // The tracked point clouds (one once the device has reported points, else none).
    [[nodiscard]] std::vector<ArPointCloud*> Trackables() const;

    engine::UiEvent<ArPointCloud&> pointCloudsChanged;

    void ApplyFrame(IArDevice& device, ArSessionOrigin& origin);
    void DropAll();

private:
    std::shared_ptr<IArObjectTemplate> _prefab;
    engine::Handle<ArPointCloud> _cloud;
    uint64_t _session = 0;
};

}  // namespace platform
