/*
 * Keeps build functions in one process-wide map from scene name to definition, reached through
 * Definitions(). The map has no lock of its own, so a change must not overlap with other calls.
 */
#include "engine/scene/SceneRegistry.h"

#include <algorithm>
#include <map>

namespace engine {

namespace {
// The map is created on the first call, so registering from a static initialiser in another source
// file works whatever the initialisation order.
std::map<std::string, SceneRegistry::Build>& Definitions() {
    static std::map<std::string, SceneRegistry::Build> definitions;
    return definitions;
}

// With 'Menu' and 'Game' registered, asking for 'Shop' gives: Scene 'Shop' is not registered
// (registered: 'Game' 'Menu').
std::string NotFoundMessage(const std::string& sceneName) {
    std::string message = "Scene '" + sceneName + "' is not registered";
    const auto& definitions = Definitions();
    if (definitions.empty()) {
        return message + " (no scenes are registered)";
    }
    message += " (registered:";
    for (const auto& [name, build] : definitions) {
        message += " '" + name + "'";
    }
    return message + ")";
}
}  // namespace

SceneNotFoundError::SceneNotFoundError(const std::string& sceneName)
    : std::runtime_error(NotFoundMessage(sceneName)), _sceneName(sceneName) {
}

void SceneRegistry::Register(const std::string& name, Build build) {
    if (name.empty()) {
        throw std::invalid_argument("SceneRegistry::Register: the scene name is empty");
    }
    if (!build) {
        throw std::invalid_argument("SceneRegistry::Register: scene '" + name +
                                    "' has no build function");
    }
    Definitions()[name] = std::move(build);
}

bool SceneRegistry::Unregister(const std::string& name) {
    return Definitions().erase(name) > 0;
}

bool SceneRegistry::Contains(const std::string& name) {
    return Definitions().contains(name);
}

// Returns a copy, so a build function that is running stays intact if its definition is replaced
// or removed meanwhile.
SceneRegistry::Build SceneRegistry::Get(const std::string& name) {
    auto it = Definitions().find(name);
    if (it == Definitions().end()) {
        throw SceneNotFoundError(name);
    }
    return it->second;
}

std::vector<std::string> SceneRegistry::Names() {
    std::vector<std::string> names;
    for (const auto& [name, build] : Definitions()) {
        names.push_back(name);
    }
    return names;
}

}  // namespace engine
