#pragma once
// What the arrows' animation events call: start a side cube (switch its animator on, fade its
// indicator in when it is a UI group, and play its "Scale"), or stop the left one.
//
// A component on each arrow object of the mapping-system template (animation events call methods
// on the animator's own object); the cube animators are template data. Main thread.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <string_view>

namespace engine {
class Animator;
}

namespace trelk {

class PhotosphereAnimationEvents final : public engine::Component {
public:
    static constexpr std::string_view Scale = "Scale";

    void SetCubes(engine::Animator* leftCube, engine::Animator* rightCube);

    void StartLeftCube();
    void StartRightCube();
    void StopLeftCube();

    // Registers the three methods for animation events (once per process is enough).
    static void RegisterEventMethods();

private:
    void StartCube(const engine::Handle<engine::Animator>& cube);

    engine::Handle<engine::Animator> _leftCube;
    engine::Handle<engine::Animator> _rightCube;
};

}  // namespace trelk
