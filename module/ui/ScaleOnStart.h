#pragma once
// A pop on every enable: tweens its object's local scale to `targetScale` over `scaleDuration`
// and back (two loops, the second reversed), on the current tween manager (nothing, with a
// warning, without one). A new enable replaces a pop still running.

#include "engine/base/math.h"
#include "engine/scene/Component.h"

#include <memory>

namespace engine {
class Tween;
}

namespace trelk {

class ScaleOnStart final : public engine::Component {
public:
    engine::Vector3 targetScale = engine::Vector3::One();
    // Seconds for each way.
    float scaleDuration = 1.0f;

protected:
    void OnEnable() override;
    void OnDestroy() override;

private:
    std::shared_ptr<engine::Tween> _tween;
};

}  // namespace trelk
