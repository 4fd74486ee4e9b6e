// Cost of the scene runtime's per-frame work and of physics queries at the sizes a busy creation
// scene reaches: one frame with 1,000 updating components (flat, and spread over a hierarchy that
// moves, so world matrices are recomputed), and 1,000 raycasts against 200 turned, scaled boxes.

#include "engine/base/FrameLoop.h"
#include "engine/base/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace engine;

// Trivial per-frame work, enough that the call cannot be optimised away.
class Spinner : public Component {
public:
    float angle = 0.0f;

protected:
    void Update() override { angle += Time::DeltaTime() * 90.0f; }
};

// Moves its object every frame, which dirties the world matrices of everything under it.
class Mover : public Component {
protected:
    void Update() override { GetTransform().SetLocalPosition({0, Time::DeltaTime(), 0}); }
};

class Reader : public Component {
public:
    Vector3 seen;

protected:
    void LateUpdate() override { seen = GetTransform().Position(); }
};

void BM_FrameWithUpdatingComponents(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FrameLoop loop;
    World world(loop);
    for (int i = 0; i < count; ++i) {
        GameObject::Create("Spinner")->AddComponent<Spinner>();
    }
    loop.RunFrame(1.0 / 60.0);  // Start for all of them
    for (auto _ : state) {
        loop.RunFrame(1.0 / 60.0);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithUpdatingComponents)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithMovingHierarchy(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FrameLoop loop;
    World world(loop);
    // 20 moving parents with 50 children each; the children read their world position.
    const int parents = 20;
    for (int p = 0; p < parents; ++p) {
        auto parent = GameObject::Create("Parent");
        parent->AddComponent<Mover>();
        for (int c = 0; c < count / parents - 1; ++c) {
            auto child = GameObject::Create("Child", *parent);
            child->GetTransform().SetLocalPosition({static_cast<float>(c), 0, 1});
            child->AddComponent<Reader>();
        }
    }
    loop.RunFrame(1.0 / 60.0);
    for (auto _ : state) {
        loop.RunFrame(1.0 / 60.0);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithMovingHierarchy)->Arg(1000)->Unit(benchmark::kMicrosecond);

uint32_t Next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}
float Uniform(uint32_t& seed, float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(Next(seed) & 0xFFFF) / 65535.0f;
}

void BM_Raycasts(benchmark::State& state) {
    const int boxes = static_cast<int>(state.range(0));
    const int rays = static_cast<int>(state.range(1));
    FrameLoop loop;
    World world(loop);
    uint32_t seed = 42;
    for (int i = 0; i < boxes; ++i) {
        auto object = GameObject::Create("Box");
        object->GetTransform().SetPositionAndRotation(
            {Uniform(seed, -20, 20), Uniform(seed, -5, 5), Uniform(seed, 2, 40)},
            Quaternion::Euler(Uniform(seed, 0, 360), Uniform(seed, 0, 360), Uniform(seed, 0, 360)));
        object->GetTransform().SetLocalScale(
            {Uniform(seed, 0.2f, 2), Uniform(seed, 0.2f, 2), Uniform(seed, 0.2f, 2)});
        object->AddComponent<BoxCollider>();
    }
    std::vector<Ray> queries;
    for (int i = 0; i < rays; ++i) {
        queries.emplace_back(Vector3{Uniform(seed, -1, 1), Uniform(seed, -1, 1), 0},
                             Vector3{Uniform(seed, -0.5f, 0.5f), Uniform(seed, -0.2f, 0.2f), 1});
    }
    int64_t hits = 0;
    for (auto _ : state) {
        for (const Ray& ray : queries) {
            RaycastHit hit;
            if (Physics::Raycast(ray, hit)) {
                ++hits;
            }
            benchmark::DoNotOptimize(hit);
        }
    }
    state.SetItemsProcessed(state.iterations() * rays);
    state.counters["hitRatio"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations() * static_cast<int64_t>(rays));
}
BENCHMARK(BM_Raycasts)->Args({200, 1000})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
