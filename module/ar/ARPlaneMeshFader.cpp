/*
 * Drives the alpha of two materials through a single routine, Fade, which the public methods reach
 * separately for the mesh and the outline. Awake takes the materials, Fade replaces a tween still
 * running on the one it is given, and OnDestroy stops both and lets go of them.
 */
#include "module/ar/ARPlaneMeshFader.h"

#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "module/ar/ARPlaneColorHandler.h"

namespace trelk {

void ARPlaneMeshFader::Awake() {
    if (engine::Handle<engine::MeshRenderer> mesh = GetComponent<engine::MeshRenderer>()) {
        _meshMaterial = mesh->GetMaterial();
    }
    if (engine::Handle<engine::LineRenderer> line = GetComponent<engine::LineRenderer>()) {
        _lineMaterial = line->GetMaterial();
    }
}

void ARPlaneMeshFader::OnDestroy() {
    if (engine::TweenManager* tweens = engine::TweenManager::Current()) {
        tweens->KillTweens(_meshMaterial.get());
        tweens->KillTweens(_lineMaterial.get());
    }
    _meshMaterial.reset();
    _lineMaterial.reset();
}

void ARPlaneMeshFader::Fade(const std::shared_ptr<engine::Material>& material, float alpha,
                            float duration) {
    if (!material) {
        return;
    }
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (tweens != nullptr) {
        // Tweens are keyed by the raw material pointer, the same one SetTarget gets below, so a
        // new fade stops the old one first. Without this a half-finished fade would go on writing
        // alpha, even after ForceShowPlane had set 1.
        tweens->KillTweens(material.get());
    }
    engine::Handle<ARPlaneColorHandler> color = GetComponent<ARPlaneColorHandler>();
    const bool isMesh = material == _meshMaterial;
    auto apply = [material, color, isMesh](engine::Color value) {
        material->SetColor(ARPlaneColorHandler::BaseColorId(), value);
        // The plane's colour scales with the mesh's alpha.
        if (isMesh && color) {
            color->SetPlaneColor(color->CurrentColor());
        }
    };
    if (duration <= 0.0f || tweens == nullptr) {
        // Also taken for a positive duration when there is no tween manager, so the alpha still
        // ends at its target.
        apply(material->GetColor(ARPlaneColorHandler::BaseColorId()).WithAlpha(alpha));
        return;
    }
    // Ties the tween to this component: the link below reports false once the handle no longer
    // holds.
    engine::Handle<ARPlaneMeshFader> self = this;
    tweens
        ->ToAlpha([material] { return material->GetColor(ARPlaneColorHandler::BaseColorId()); },
                  apply, alpha, duration)
        ->SetTarget(material.get())
        .SetLink([self] { return static_cast<bool>(self); });
}

void ARPlaneMeshFader::FadeMeshRenderer(float alpha, float duration) {
    Fade(_meshMaterial, alpha, duration);
}

void ARPlaneMeshFader::FadeLineRenderer(float alpha, float duration) {
    Fade(_lineMaterial, alpha, duration);
}

void ARPlaneMeshFader::FadeInPlane(float duration) {
    FadeMeshRenderer(1.0f, duration);
    FadeLineRenderer(1.0f, duration);
}

void ARPlaneMeshFader::FadeOutPlane(float duration) {
    FadeMeshRenderer(0.0f, duration);
    FadeLineRenderer(0.0f, duration);
}

void ARPlaneMeshFader::ForceShowPlane() {
    FadeMeshRenderer(1.0f, 0.0f);
    FadeLineRenderer(1.0f, 0.0f);
}

}  // namespace trelk
