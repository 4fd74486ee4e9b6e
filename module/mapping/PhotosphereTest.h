#pragma once
// Test scenes only: starts the mapping system when the scene starts, one metre in front of the
// world origin, with the scene's main camera unless another is set.

#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

namespace engine {
class Camera;
}

namespace trelk {

class IMappingSystem;

class PhotosphereTest final : public engine::Component, public engine::IInjectable {
public:
    // Takes the scene's IMappingSystem.
    void Inject(engine::Resolver& resolver) override;
    void SetMappingSystem(IMappingSystem* mappingSystem) { _mappingSystem = mappingSystem; }
    void SetCamera(engine::Camera* camera);
    // Seconds before the gaze tests begin.
    void SetInitialDelay(float seconds) { _initialDelay = seconds; }

protected:
    void Awake() override;
    void Start() override;

private:
    engine::Handle<engine::Camera> _camera;
    float _initialDelay = 2.0f;
    IMappingSystem* _mappingSystem = nullptr;
};

}  // namespace trelk
