#pragma once
// A minimal particle system: point particles with a position, velocity, colour, size and
// lifetime, moved and aged in Update while playing, drawn as small camera-facing round quads.
// Particles are emitted with the start values of `main()` or given whole with SetParticles (a
// point cloud: one particle per point). Positions are in the object's space or in world space
// (`simulationSpace`). Transparent, with the "Particles/Point" material unless another is set.

#include "engine/render/Renderer.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace engine {

class Mesh;

struct Particle {
    Vector3 position;
    Vector3 velocity;  // units per second
    Color startColor = Color::White();
    float startSize = 0.1f;  // quad width and height in units
    float startLifetime = 5.0f;
    // Seconds left; the particle is removed when it reaches zero.
    float remainingLifetime = 5.0f;
};

enum class ParticleSystemSimulationSpace { Local, World };

struct ParticleSystemMain {
    Color startColor = Color::White();
    float startSize = 0.1f;
    float startLifetime = 5.0f;
    int maxParticles = 1000;
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
};

// Values for one Emit call; unset ones come from main().
struct EmitParams {
    std::optional<Vector3> position;
    std::optional<Vector3> velocity;
    std::optional<Color> startColor;
    std::optional<float> startSize;
    std::optional<float> startLifetime;
};

class ParticleSystem final : public Renderer {
public:
    ParticleSystem();
    ~ParticleSystem() override;

    [[nodiscard]] ParticleSystemMain& Main() { return _main; }
    [[nodiscard]] const ParticleSystemMain& Main() const { return _main; }

    // Adds `count` particles (at the origin, at rest, unless given); beyond maxParticles the
    // rest are dropped.
    void Emit(int count);
    void Emit(const EmitParams& params, int count);
    // Replaces all particles (at most maxParticles of them).
    void SetParticles(std::span<const Particle> particles);
    [[nodiscard]] std::span<const Particle> GetParticles() const { return _particles; }
    [[nodiscard]] int ParticleCount() const { return static_cast<int>(_particles.size()); }
    void Clear() { _particles.clear(); }

    // Playing systems move and age their particles each frame; a new system plays.
    void Play() { _playing = true; }
    void Stop() { _playing = false; }
    [[nodiscard]] bool IsPlaying() const { return _playing; }
    // Advances the simulation by `seconds` now (what Update does with the frame's delta).
    void Simulate(float seconds);

    [[nodiscard]] Bounds LocalBounds() const override;
    void CollectDraws(const CameraView& view, DrawList& out) override;

protected:
    void Update() override;
    [[nodiscard]] std::shared_ptr<Material> DefaultMaterial() const override;

private:
    ParticleSystemMain _main;
    std::vector<Particle> _particles;
    bool _playing = true;
    std::unique_ptr<Mesh> _mesh;
};

}  // namespace engine
