/*
 * Keeps a list of enabled layout controllers and applies them in one pass. OnEnable adds a
 * controller and lays it out at once; OnDisable takes it off. UpdateLayouts works through a copy
 * sorted by depth in the hierarchy, so a child's rule sees the size its parent has just been
 * given.
 */
#include "engine/ui/LayoutController.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace engine {

namespace {
std::vector<LayoutController*>& LiveLayoutControllers() {
    static std::vector<LayoutController*> controllers;
    return controllers;
}

int Depth(const Component& component) {
    int depth = 0;
    for (const Transform* t = component.GetTransform().Parent(); t != nullptr; t = t->Parent()) {
        ++depth;
    }
    return depth;
}
}  // namespace

void LayoutController::Awake() {
    RequireRectTransform(GetGameObject());
}

void LayoutController::OnEnable() {
    _registryIndex = static_cast<int>(LiveLayoutControllers().size());
    LiveLayoutControllers().push_back(this);
    ApplyLayout();
}

void LayoutController::OnDisable() {
    auto& registry = LiveLayoutControllers();
    if (_registryIndex >= 0) {
        LayoutController* last = registry.back();
        // The last entry fills the gap, so removal needs no search or shifting: removing index 0
        // of three moves entry 2 to 0. This changes the list's order, which is harmless because
        // UpdateLayouts sorts by depth.
        registry[static_cast<size_t>(_registryIndex)] = last;
        last->_registryIndex = _registryIndex;
        registry.pop_back();
        // Reset last, since the removed controller may itself be the last entry, whose index was
        // just written.
        _registryIndex = -1;
    }
}

RectTransform& LayoutController::GetRectTransform() const {
    return RequireRectTransform(GetGameObject());
}

void LayoutController::ApplyIfActive() {
    if (IsActiveAndEnabled()) {
        ApplyLayout();
    }
}

void LayoutController::UpdateLayouts() {
    auto& registry = LiveLayoutControllers();
    if (registry.empty()) {
        return;
    }
    // A copy: a controller may enable or disable others while it applies.
    std::vector<std::pair<int, Handle<LayoutController>>> ordered;
    ordered.reserve(registry.size());
    for (LayoutController* controller : registry) {
        ordered.emplace_back(Depth(*controller), Handle<LayoutController>(controller));
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [depth, controller] : ordered) {
        // Checked again here because a controller applied earlier in the pass may have disabled or
        // destroyed this one.
        if (!controller || !controller->IsActiveAndEnabled()) {
            continue;
        }
        // A failing controller loses only its own layout; the others still run.
        try {
            controller->ApplyLayout();
        } catch (const std::exception& error) {
            Log::Error("[LayoutController] layout of \"{}\" failed: {}", controller->Name(),
                       error.what());
        }
    }
}

}  // namespace engine
