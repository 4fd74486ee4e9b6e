#pragma once
// Where new content goes: a world point, an orientation and the direction the content's up axis
// is turned onto. Produced by the camera service's content-placement query and handed to the
// content tools and the generator by value.

#include "engine/base/math.h"

namespace trelk {

struct HitData {
    // World metres.
    engine::Vector3 Position;
    engine::Quaternion Rotation = engine::Quaternion::Identity();
    // Unit world direction.
    engine::Vector3 Normal = engine::Vector3::Up();

    // What a query that hit nothing reports: the origin, no rotation, normal straight up.
    [[nodiscard]] static constexpr HitData Identity() { return {}; }

    friend constexpr bool operator==(const HitData&, const HitData&) = default;
};

}  // namespace trelk
