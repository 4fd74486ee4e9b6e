/*
 * Keeps shared controllers under their own names for later lookup.
 */
#include "engine/animation/AnimatorControllerSet.h"

namespace engine {

void AnimatorControllerSet::Add(std::shared_ptr<const AnimatorController> controller) {
    // Copied before the pointer is moved from. Adding a name again replaces the earlier
    // controller.
    const std::string name = controller->Name;
    _controllers[name] = std::move(controller);
}

std::shared_ptr<const AnimatorController> AnimatorControllerSet::Find(std::string_view name) const {
    const auto found = _controllers.find(name);
    return found == _controllers.end() ? nullptr : found->second;
}

}  // namespace engine
