#pragma once
// The module's way to change scenes: synchronous and awaitable loads by name (single mode), and
// the scene-unloaded callback. A thin service over the engine's scene manager, bound in the
// app-wide context, so that services take it as a collaborator instead of reaching for the world.

#include "engine/async/Task.h"
#include "engine/scene/SceneManager.h"

#include <stdexcept>
#include <string>

namespace trelk {

// Building a scene failed during an asynchronous load.
class SceneLoadError : public std::runtime_error {
public:
    SceneLoadError(const std::string& sceneName, const std::string& error);
};

class SceneLoader {
public:
    explicit SceneLoader(engine::SceneManager& manager) : _manager(manager) {}

    // Replaces the current scene: now outside a frame (throwing what the scene's build throws),
    // at the next Update phase when asked for during a frame (engine::SceneManager::LoadScene).
    // Throws SceneNotFoundError for an unknown name at once.
    void LoadScene(const std::string& name);
    // Completes once the scene has replaced the current one (a later frame); fails with
    // SceneNotFoundError or SceneLoadError.
    [[nodiscard]] engine::Task<void> LoadSceneAsync(std::string name);

    [[nodiscard]] const std::string& ActiveSceneName() const;
    [[nodiscard]] engine::SceneManager& Manager() const { return _manager; }

private:
    engine::SceneManager& _manager;
};

}  // namespace trelk
