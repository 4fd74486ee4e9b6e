/*
 * Registers the two animation components with the ComponentRegistry, each with a function that
 * fills the new component from its JSON fields. The AnimatorControllers function parses every
 * named controller into its set; the Animator function takes a controller either by name, through
 * FindNamedController, or from an object written in place. A named controller must therefore be in
 * its set before the animator's fields are read.
 */
#include "engine/animation/AnimationComponents.h"

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorControllerSet.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/base/JsonReader.h"
#include "engine/scene/Transform.h"

#include <fmt/format.h>

namespace engine {

namespace {

// The nearest set on the animator's object or above it (inactive ones too: templates are built
// under an inactive root).
std::shared_ptr<const AnimatorController> FindNamedController(const Animator& animator,
                                                              const std::string& name) {
    for (const Transform* t = &animator.GetTransform(); t != nullptr; t = t->Parent()) {
        // A set without the name does not end the walk: one further up may still have it. Where
        // two sets share a name, the nearer one wins.
        if (auto set = t->GetGameObject().GetComponent<AnimatorControllerSet>()) {
            if (auto found = set->Find(name)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace

void RegisterAnimationComponents(ComponentRegistry& registry) {
    registry.Register<AnimatorControllerSet>(
        "AnimatorControllers", [](AnimatorControllerSet& set, const ComponentFields& fields) {
            std::vector<std::pair<std::string, OrderedJsonReader>> controllers;
            // Only reading the outer shape is inside the try, so its JSON errors leave as
            // AnimationError; whatever FromJson throws below passes through unchanged.
            try {
                const OrderedJsonReader controllersField =
                    OrderedJsonReader(fields.Json()).Get("controllers");
                if (!controllersField.Value().is_object()) {
                    controllersField.Expected("an object of named controllers");
                }
                controllers = controllersField.Members();
            } catch (const JsonReadError& error) {
                throw AnimationError(error.what());
            }
            for (const auto& [name, controller] : controllers) {
                set.Add(AnimatorController::FromJson(controller.Value(), name));
            }
        });
    registry.Register<Animator>("Animator", [](Animator& animator, const ComponentFields& fields) {
        const auto& json = fields.Json();
        // The field is optional; without it the animator gets no controller here.
        const auto found = json.find("controller");
        if (found != json.end()) {
            if (found->is_string()) {
                const std::string name = found->get<std::string>();
                auto controller = FindNamedController(animator, name);
                if (!controller) {
                    throw AnimationError(fmt::format(
                        "no animator controller \"{}\" in an AnimatorControllers component on "
                        "this object or above it",
                        name));
                }
                animator.SetController(std::move(controller));
            } else {
                // A controller written in place has no key to be named by, so it takes the
                // object's name.
                animator.SetController(
                    AnimatorController::FromJson(*found, animator.GetGameObject().Name()));
            }
        }
        animator.SetSpeed(fields.Float("speed", 1.0f));
        animator.SetKeepStateOnDisable(fields.Bool("keepStateOnDisable", false));
    });
}

}  // namespace engine
