/*
 * Starts the mapping system from a test scene: injection supplies the system, Awake settles the
 * camera, and Start hands over both with the delay.
 */
#include "module/mapping/PhotosphereTest.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/render/Camera.h"
#include "module/mapping/IMappingSystem.h"

namespace trelk {

void PhotosphereTest::Inject(engine::Resolver& resolver) {
    _mappingSystem = &resolver.Resolve<IMappingSystem>();
}

void PhotosphereTest::SetCamera(engine::Camera* camera) {
    _camera = camera;
}

void PhotosphereTest::Awake() {
    // A camera set before Awake wins over the main one.
    if (!_camera) {
        _camera = engine::Camera::Main();
    }
}

void PhotosphereTest::Start() {
    if (!_camera) {
        engine::Logger("PhotosphereTest").Error("Camera is null");
        return;
    }
    if (_mappingSystem != nullptr) {
        _mappingSystem->Setup(_camera.Get(), _initialDelay, {0.0f, 0.0f, 1.0f});
    }
}

}  // namespace trelk
