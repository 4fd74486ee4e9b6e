/*
 * Collects the points reported by the cloud on the same object and hands them to a particle system
 * as a complete new list each time. Attach finds both components and subscribes to the cloud; each
 * report then goes through OnPointCloudChanged, which updates the stored points, to Render. Update
 * keeps trying Attach until both are found and shows or hides the particles by the tracking state.
 */
#include "module/ar/ARAllPointCloudPointsParticleVisualizer.h"

#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "platform/ar/ArPointCloud.h"

#include <vector>

namespace trelk {

void ARAllPointCloudPointsParticleVisualizer::OnEnable() {
    Attach();
}

void ARAllPointCloudPointsParticleVisualizer::OnDisable() {
    // Only the drawing stops here. The subscription and the stored points stay, so enabling again
    // goes on from the same set.
    if (_particleSystem) {
        _particleSystem->SetEnabled(false);
    }
}

void ARAllPointCloudPointsParticleVisualizer::Attach() {
    if (!_particleSystem) {
        _particleSystem = GetComponent<engine::ParticleSystem>();
        if (_particleSystem) {
            // The system must not emit particles of its own; those shown come from Render.
            _particleSystem->Stop();
        }
    }
    if (_pointCloud) {
        return;
    }
    // The manager adds the cloud to the visual after creating it.
    _pointCloud = GetComponent<platform::ArPointCloud>();
    if (_pointCloud) {
        _listener = _pointCloud->updated.Subscribe(
            [this](platform::ArPointCloud& cloud) { OnPointCloudChanged(cloud); });
        // Takes in what the cloud already holds, which would otherwise stay undrawn until its next
        // report.
        OnPointCloudChanged(*_pointCloud);
    }
}

void ARAllPointCloudPointsParticleVisualizer::SetMode(PointCloudMode mode) {
    // Switching keeps the stored points, but reports that arrive in CurrentFrame are not added to
    // them, so going back to All shows the earlier set without those.
    _mode = mode;
    Render();
}

void ARAllPointCloudPointsParticleVisualizer::OnPointCloudChanged(platform::ArPointCloud& cloud) {
    if (_mode == PointCloudMode::All) {
        const auto& positions = cloud.Positions();
        const auto& ids = cloud.Identifiers();
        // Stops at the shorter list, so a position without an id is left out.
        for (size_t i = 0; i < positions.size() && i < ids.size(); ++i) {
            _points[ids[i]] = positions[i];
        }
    }
    Render();
}

void ARAllPointCloudPointsParticleVisualizer::Render() {
    if (!_particleSystem) {
        return;
    }
    const engine::ParticleSystemMain& main = _particleSystem->Main();
    std::vector<engine::Particle> particles;
    auto add = [&](engine::Vector3 position) {
        engine::Particle particle;
        particle.position = position;
        particle.startColor = main.startColor;
        particle.startSize = main.startSize;
        particle.startLifetime = main.startLifetime;
        // A full remaining lifetime makes each particle start afresh at every render.
        particle.remainingLifetime = main.startLifetime;
        particles.push_back(particle);
    };
    if (_mode == PointCloudMode::All) {
        particles.reserve(_points.size());
        for (const auto& [id, position] : _points) {
            (void)id;
            add(position);
        }
    } else if (_pointCloud) {
        particles.reserve(_pointCloud->Positions().size());
        for (const engine::Vector3& position : _pointCloud->Positions()) {
            add(position);
        }
    }
    _particleSystem->SetParticles(particles);
}

void ARAllPointCloudPointsParticleVisualizer::Update() {
    Attach();
    if (!_particleSystem) {
        return;
    }
    const bool visible =
        _pointCloud && _pointCloud->GetTrackingState() != platform::TrackingState::None;
    // Sets the state only when it changes, as this runs every frame.
    if (_particleSystem->Enabled() != visible) {
        _particleSystem->SetEnabled(visible);
    }
}

}  // namespace trelk
