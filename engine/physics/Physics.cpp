/*
 * Answers ray queries by walking the active colliders, skipping those outside the layer mask and
 * letting each of the others test the ray itself. Usable runs first and normalizes the direction,
 * so distances do not depend on the length the caller gave it. The single-hit overloads all end in
 * the first Raycast, while RaycastAll gathers one hit per collider and sorts them.
 */
#include "engine/physics/Physics.h"

#include "engine/physics/Collider.h"
#include "engine/scene/GameObject.h"

#include <algorithm>

namespace engine {

namespace {
bool Usable(const Ray& ray, float maxDistance, Ray& unit) {
    // The negated comparison also refuses a NaN distance, while 0 and infinity pass. The squared
    // limit refuses directions shorter than 1e-12, zero included.
    if (!(maxDistance >= 0.0f) || ray.direction.SqrMagnitude() < 1e-24f) {
        return false;
    }
    unit.origin = ray.origin;
    unit.direction = ray.direction.Normalized();
    return true;
}
}  // namespace

// hitInfo is written only on a hit; after false it still holds what the caller put there.
bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask, RaycastHit& hitInfo) {
    Ray unit;
    if (!Usable(ray, maxDistance, unit)) {
        return false;
    }
    bool found = false;
    float nearest = maxDistance;
    RaycastHit candidate;
    for (const Collider* collider : Collider::Active()) {
        if (!LayerMask::Contains(layerMask, collider->GetGameObject().Layer())) {
            continue;
        }
        // The nearest distance so far becomes the limit for the next collider: after a hit at 5,
        // one at 8 is out of range. The strict comparison keeps the first of two equal hits, and
        // !found lets a first hit at exactly maxDistance count.
        if (collider->Raycast(unit, nearest, candidate) &&
            (!found || candidate.distance < nearest)) {
            hitInfo = candidate;
            nearest = candidate.distance;
            found = true;
        }
    }
    return found;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance, int layerMask) {
    return Raycast(ray, maxDistance, layerMask, hitInfo);
}

bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
    RaycastHit ignored;
    return Raycast(ray, maxDistance, layerMask, ignored);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    Ray unit;
    if (!Usable(ray, maxDistance, unit)) {
        return hits;
    }
    RaycastHit hit;
    for (const Collider* collider : Collider::Active()) {
        if (LayerMask::Contains(layerMask, collider->GetGameObject().Layer()) &&
            collider->Raycast(unit, maxDistance, hit)) {
            hits.push_back(hit);
        }
    }
    // Hits at equal distance stay in the order of the active list, which itself shifts as
    // colliders come and go.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance < b.distance;
    });
    return hits;
}

}  // namespace engine
