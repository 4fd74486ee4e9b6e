#pragma once
// The progress of a scene load started with SceneManager::LoadSceneAsync. The world performs the
// load during a later frame (the first Update phase of a frame after the request); then `isDone`
// turns true, `progress` reaches 1 and `completed` handlers run, after sceneLoaded.
// Shared between the world and whoever asked, so it outlives both.

#include <functional>
#include <string>
#include <vector>

namespace engine {

class AsyncOperation {
public:
    using Callback = std::function<void(AsyncOperation&)>;

    // Handlers added with `completed += handler`. A handler added after completion runs at once.
    class CompletedEvent {
    public:
        CompletedEvent& operator+=(Callback callback);

    private:
        friend class AsyncOperation;
        explicit CompletedEvent(AsyncOperation& owner) : _owner(&owner) {}
        AsyncOperation* _owner;
        std::vector<Callback> _callbacks;
    };

    explicit AsyncOperation(std::string sceneName) : _sceneName(std::move(sceneName)) {}
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    [[nodiscard]] const std::string& SceneName() const { return _sceneName; }
    [[nodiscard]] bool IsDone() const { return _done; }
    // 0 while waiting for its frame, 1 when done. The build runs within one frame, so there are
    // no steps in between to report.
    [[nodiscard]] float Progress() const { return _done ? 1.0f : 0.0f; }
    // Empty unless building the scene threw; then the error text (the load still completes).
    [[nodiscard]] const std::string& Error() const { return _error; }

    CompletedEvent completed{*this};

private:
    friend class World;
    void Complete(std::string error);

    std::string _sceneName;
    std::string _error;
    bool _done = false;
};

}  // namespace engine
