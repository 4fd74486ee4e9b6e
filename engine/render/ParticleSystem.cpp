/*
 * Moves and ages a list of particles and turns it into one mesh of camera-facing quads. Emit and
 * SetParticles fill the list, Update steps it through Simulate while playing, and CollectDraws
 * rebuilds the mesh from whatever is left. Positions stay in the space chosen by simulationSpace
 * and are converted only for bounds and drawing, so changing that setting reinterprets the
 * particles already there.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/base/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Transform.h"

#include <algorithm>

namespace engine {

ParticleSystem::ParticleSystem() : _mesh(std::make_unique<Mesh>()) {
    _mesh->SetName("Particles");
}
ParticleSystem::~ParticleSystem() = default;

std::shared_ptr<Material> ParticleSystem::DefaultMaterial() const {
    static const std::shared_ptr<Material> material = Material::Create("Particles/Point");
    return material;
}

void ParticleSystem::Emit(int count) {
    Emit(EmitParams{}, count);
}

void ParticleSystem::Emit(const EmitParams& params, int count) {
    // With a limit of 1000 and 990 alive, a request for 25 adds 10. If the limit was lowered below
    // the current count, the room is 0 and nothing is added; a negative count adds nothing either.
    int room = std::max(0, _main.maxParticles - ParticleCount());
    count = std::min(count, room);
    for (int i = 0; i < count; ++i) {
        Particle particle;
        particle.position = params.position.value_or(Vector3::Zero());
        particle.velocity = params.velocity.value_or(Vector3::Zero());
        particle.startColor = params.startColor.value_or(_main.startColor);
        particle.startSize = params.startSize.value_or(_main.startSize);
        particle.startLifetime = params.startLifetime.value_or(_main.startLifetime);
        particle.remainingLifetime = particle.startLifetime;
        _particles.push_back(particle);
    }
}

void ParticleSystem::SetParticles(std::span<const Particle> particles) {
    // A negative limit is raised to 0 before the cast, since as size_t it would become a huge
    // number and lift the limit.
    size_t count = std::min(particles.size(), static_cast<size_t>(std::max(0, _main.maxParticles)));
    _particles.assign(particles.begin(), particles.begin() + static_cast<std::ptrdiff_t>(count));
}

void ParticleSystem::Simulate(float seconds) {
    for (Particle& particle : _particles) {
        particle.position += particle.velocity * seconds;
        particle.remainingLifetime -= seconds;
    }
    // Removal waits until the loop has finished, because erasing inside it would shift the
    // elements being walked. A particle with 0.01 seconds left goes in a step of 0.016.
    std::erase_if(_particles, [](const Particle& p) { return p.remainingLifetime <= 0.0f; });
}

void ParticleSystem::Update() {
    if (_playing) {
        Simulate(Time::DeltaTime());
    }
}

Bounds ParticleSystem::LocalBounds() const {
    if (_particles.empty()) {
        return Bounds();
    }
    bool world = _main.simulationSpace == ParticleSystemSimulationSpace::World;
    const Matrix4x4& toLocal = GetTransform().WorldToLocalMatrix();
    // The box must be in the object's space, so world positions are converted back and local ones
    // pass unchanged.
    auto local = [&](Vector3 p) { return world ? toLocal.MultiplyPoint3x4(p) : p; };
    // The box starts at the first particle, so the origin is not included unless a particle is
    // there.
    Bounds box(local(_particles.front().position), Vector3::Zero());
    for (const Particle& particle : _particles) {
        Vector3 p = local(particle.position);
        Vector3 half = Vector3::One() * (particle.startSize * 0.5f);
        box.Encapsulate(p - half);
        box.Encapsulate(p + half);
    }
    return box;
}

void ParticleSystem::CollectDraws(const CameraView& view, DrawList& out) {
    if (_particles.empty()) {
        return;
    }
    bool world = _main.simulationSpace == ParticleSystemSimulationSpace::World;
    const Matrix4x4& toWorld = GetTransform().LocalToWorldMatrix();
    // Camera-facing quads: the camera's right and up in world space.
    Vector3 right = Vector3::Cross(view.up, view.forward).Normalized();
    Vector3 up = view.up;
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    vertices.reserve(_particles.size() * 4);
    uv.reserve(_particles.size() * 4);
    colors.reserve(_particles.size() * 4);
    indices.reserve(_particles.size() * 6);
    for (const Particle& particle : _particles) {
        // Only the centre goes through the object's matrix. The size is applied afterwards in
        // world units, so scaling the object spreads local particles apart without enlarging their
        // quads.
        Vector3 center = world ? particle.position : toWorld.MultiplyPoint3x4(particle.position);
        Vector3 r = right * (particle.startSize * 0.5f);
        Vector3 u = up * (particle.startSize * 0.5f);
        // Taken before the four corners are added. The second particle gets base 4 and so the
        // indices 4 5 6 and 4 6 7.
        auto base = static_cast<uint32_t>(vertices.size());
        vertices.insert(vertices.end(),
                        {center - r - u, center + r - u, center + r + u, center - r + u});
        uv.insert(uv.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        colors.insert(colors.end(), 4, particle.startColor);
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Vertices go first, because the mesh checks the other three arrays against their count and
    // throws on a mismatch.
    _mesh->SetVertices(std::move(vertices));
    _mesh->SetUVs(std::move(uv));
    _mesh->SetColors(std::move(colors));
    _mesh->SetTriangles(std::move(indices));

    DrawItem item;
    // The item points at the system's own mesh, which the next CollectDraws fills anew.
    item.mesh = _mesh.get();
    item.material = DrawMaterial();
    item.properties = PropertyBlockOrNull();
    item.model = Matrix4x4::Identity();  // quads are built in world space
    item.sortingLayer = SortingLayerID();
    item.sortingOrder = SortingOrder();
    item.sortPoint = GetBounds().center;
    out.Add(item);
}

}  // namespace engine
