#pragma once
// The animation components templates may name:
//   "AnimatorControllers"  fields {"controllers": {name: controller, ...}} (AnimatorControllerSet)
//   "Animator"             fields {"controller": a name of the nearest set above, or a
//                          controller object; "speed": 1; "keepStateOnDisable": false}
// A controller or name that is wrong fails the instantiation naming the node and the key path.

namespace engine {

class ComponentRegistry;

void RegisterAnimationComponents(ComponentRegistry& registry);

}  // namespace engine
