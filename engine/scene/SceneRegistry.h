#pragma once
// Scene definitions by name: each is a build function that creates the scene's objects (its
// installer, views and the rest) into the freshly created scene. Definitions are process-wide and
// registered at start-up, before any load; registering a name again replaces its definition.

#include "engine/scene/Fwd.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// A load asked for a name no definition was registered under.
class SceneNotFoundError : public std::runtime_error {
public:
    explicit SceneNotFoundError(const std::string& sceneName);
    [[nodiscard]] const std::string& SceneName() const { return _sceneName; }

private:
    std::string _sceneName;
};

class SceneRegistry {
public:
    using Build = std::function<void(Scene&)>;

    // Throws std::invalid_argument for an empty name or an empty build function.
    static void Register(const std::string& name, Build build);
    static bool Unregister(const std::string& name);
    [[nodiscard]] static bool Contains(const std::string& name);
    // Throws SceneNotFoundError when the name is unknown.
    [[nodiscard]] static Build Get(const std::string& name);
    // Sorted.
    [[nodiscard]] static std::vector<std::string> Names();
};

}  // namespace engine
