#pragma once
// Activates a list of scene objects `enableDelay` seconds (game time) after the component starts.
// Objects destroyed meanwhile are skipped; destroying the component cancels the wait.

#include "engine/async/Cancellation.h"
#include "engine/async/Task.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

#include <vector>

namespace trelk {

class DelayedEnable final : public engine::Component {
public:
    // Seconds.
    float enableDelay = 1.0f;

    void AddObject(engine::GameObject& object) { _objectsToEnable.emplace_back(&object); }
    [[nodiscard]] const std::vector<engine::Handle<engine::GameObject>>& ObjectsToEnable() const {
        return _objectsToEnable;
    }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    engine::Task<void> EnableAfterDelay();

    std::vector<engine::Handle<engine::GameObject>> _objectsToEnable;
    engine::CancellationTokenSource _cancel;
};

}  // namespace trelk
