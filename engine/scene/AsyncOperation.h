#pragma once
// The progress of a scene load started with SceneManager::LoadSceneAsync. The scene manager
// performs the load during a later frame (the first Update phase of a frame after the request);
// then IsDone turns true, Progress reaches 1 and the completion handlers run, after SceneLoaded.
// Shared between the scene manager and whoever asked, so it outlives both.

#include "engine/base/Connection.h"
#include "engine/base/Event.h"

#include <functional>
#include <string>

namespace engine {

class AsyncOperation {
public:
    using Callback = std::function<void(AsyncOperation&)>;

    explicit AsyncOperation(std::string sceneName);
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    [[nodiscard]] const std::string& SceneName() const { return _sceneName; }
    [[nodiscard]] bool IsDone() const { return _done; }
    // 0 while waiting for its frame, 1 when done. The build runs within one frame, so there are
    // no steps in between to report.
    [[nodiscard]] float Progress() const { return _done ? 1.0f : 0.0f; }
    // Empty unless building the scene threw; then the error text (the load still completes).
    [[nodiscard]] const std::string& Error() const { return _error; }

    // `callback` runs once when the load completes, if the returned Connection is still held
    // then; on a completed operation it runs at once (and the Connection is empty). An exception
    // from it is logged and the other handlers still run.
    [[nodiscard]] Connection OnCompleted(Callback callback);

private:
    friend class SceneManager;
    void Complete(std::string error);

    std::string _sceneName;
    std::string _error;
    bool _done = false;
    Event<AsyncOperation&> _completed;
};

}  // namespace engine
