#pragma once
// The feature points of the current frame, as one trackable under the session origin. Positions
// are local to the point cloud's object, which sits at the origin's own pose (so they are session
// poses). The point-cloud manager writes it. Main thread only.

#include "engine/base/math.h"
#include "engine/ui/UiEvent.h"
#include "platform/ar/ArTrackable.h"

#include <cstdint>
#include <vector>

namespace platform {

class ArPointCloud final : public ArTrackable {
public:
    ArPointCloud() = default;

    [[nodiscard]] const std::vector<engine::Vector3>& Positions() const { return _positions; }
    // One 64-bit id per point, parallel to positions; a point seen again keeps its id.
    [[nodiscard]] const std::vector<uint64_t>& Identifiers() const { return _identifiers; }
    [[nodiscard]] const std::vector<float>& ConfidenceValues() const { return _confidence; }

    // Raised after the points changed.
    engine::UiEvent<ArPointCloud&> updated;

private:
    friend class ArPointCloudManager;
    std::vector<engine::Vector3> _positions;
    std::vector<uint64_t> _identifiers;
    std::vector<float> _confidence;
};

}  // namespace platform
