#pragma once
// The animator controllers an object template describes, by name, for the animators inside the
// same instance: an Animator's "controller" field names one of the set nearest above it. On the
// template's root (or any ancestor of the animators):
//
//   {"type": "AnimatorControllers", "fields": {"controllers": {
//       "PhotosphereCube": { ...a controller, see AnimatorController.h... }}}}

#include "engine/animation/AnimatorController.h"
#include "engine/scene/Component.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class AnimatorControllerSet final : public Component {
public:
    void Add(std::shared_ptr<const AnimatorController> controller);
    // Null when the set has none of that name.
    [[nodiscard]] std::shared_ptr<const AnimatorController> Find(std::string_view name) const;

private:
    std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> _controllers;
};

}  // namespace engine
