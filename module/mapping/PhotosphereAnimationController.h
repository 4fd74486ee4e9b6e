#pragma once
// The guided order of the sweep: after the first indicator the right one's collider comes on and
// the right arrow points at it; after the right one the left one's collider and arrow; after the
// left one the arrows stop. When a side indicator starts to fill, its arrow and cube stop.
//
// A component on the root of the mapping-system template. The animators and the two side
// indicators are template data; an indicator not given is the one below its cube. It listens
// while the system is active and puts the animators back to their start (arrows on, cubes off)
// at each activation and deactivation. Main thread.

#include "engine/base/Connection.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <string_view>

namespace engine {
class Animator;
}

namespace trelk {

class PhotosphereRaycastListener;

class PhotosphereAnimationController final : public engine::Component {
public:
    static constexpr std::string_view Stop = "Stop";
    static constexpr std::string_view StartAnimation = "Start";

    // Template data.
    void SetAnimators(engine::Animator* leftCube, engine::Animator* rightCube,
                      engine::Animator* leftArrow, engine::Animator* rightArrow);
    void SetFillingListeners(PhotosphereRaycastListener* left, PhotosphereRaycastListener* right);

    void IndicatorDiscovered(int count, int total);
    void FillingStarted(int count);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ApplyDefaults();

    engine::Handle<engine::Animator> _leftCube;
    engine::Handle<engine::Animator> _rightCube;
    engine::Handle<engine::Animator> _leftArrowAnimator;
    engine::Handle<engine::Animator> _rightArrowAnimator;
    engine::Handle<PhotosphereRaycastListener> _leftFillingListener;
    engine::Handle<PhotosphereRaycastListener> _rightFillingListener;
    engine::Connection _onIndicatorDiscovered;
    engine::Connection _onLeftFillingStarted;
    engine::Connection _onRightFillingStarted;
};

}  // namespace trelk
