#pragma once
// Draws the feature points as particles, one per point: in mode All every point ever reported
// (kept by its id, moved when reported again), in mode CurrentFrame only the points of the latest
// report. Put on the point-cloud visual beside a ParticleSystem; it follows the ArPointCloud on
// the same object. The particles show only while this component is enabled and the cloud is
// tracked. Particle size and colour are the particle system's start values (scene content).

#include "engine/base/Connection.h"
#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"

#include <cstdint>
#include <map>

namespace engine {
class ParticleSystem;
}
namespace platform {
class ArPointCloud;
}

namespace trelk {

enum class PointCloudMode { All = 0, CurrentFrame = 1 };

class ARAllPointCloudPointsParticleVisualizer final : public engine::Component {
public:
    ARAllPointCloudPointsParticleVisualizer() = default;

    [[nodiscard]] PointCloudMode Mode() const { return _mode; }
    // Renders again at once.
    void SetMode(PointCloudMode mode);
    // Points stored for mode All.
    [[nodiscard]] int TotalPointCount() const { return static_cast<int>(_points.size()); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Attach();
    void OnPointCloudChanged(platform::ArPointCloud& cloud);
    void Render();

    PointCloudMode _mode = PointCloudMode::All;
    engine::Handle<platform::ArPointCloud> _pointCloud;
    engine::Handle<engine::ParticleSystem> _particleSystem;
    engine::Connection _listener;  // to the cloud's updated event
    // Ordered by id, so that the particles come in the same order every run.
    std::map<uint64_t, engine::Vector3> _points;
};

}  // namespace trelk
