/*
 * Turns calls that animation clips make by method name into starts and stops of two cube
 * animators. SetCubes must supply the cubes first; while a handle is empty, the calls for that
 * cube do nothing. Both starts go through StartCube, which treats a cube that is already running
 * differently from one that is switched off.
 */
#include "module/mapping/PhotosphereAnimationEvents.h"

#include "engine/animation/AnimationEventMethods.h"
#include "engine/animation/Animator.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "module/ui/UIUtils.h"

namespace trelk {

void PhotosphereAnimationEvents::SetCubes(engine::Animator* leftCube, engine::Animator* rightCube) {
    _leftCube = leftCube;
    _rightCube = rightCube;
}

void PhotosphereAnimationEvents::StartLeftCube() {
    StartCube(_leftCube);
}

void PhotosphereAnimationEvents::StartRightCube() {
    StartCube(_rightCube);
}

void PhotosphereAnimationEvents::StopLeftCube() {
    if (_leftCube) {
        _leftCube->SetEnabled(false);
    }
}

void PhotosphereAnimationEvents::StartCube(const engine::Handle<engine::Animator>& cube) {
    if (!cube) {
        return;
    }
    // A running cube only gets its trigger again; fading here too would make an indicator that is
    // already visible blink.
    if (cube->Enabled()) {
        cube->SetTrigger(Scale);
        return;
    }
    cube->SetEnabled(true);
    engine::Transform& transform = cube->GetTransform();
    if (transform.ChildCount() > 0) {
        // The fade needs a first child that has a CanvasGroup; a cube without one skips it and
        // still scales.
        if (engine::CanvasGroup* group =
                transform.GetChild(0)->GetGameObject().GetComponent<engine::CanvasGroup>().Get()) {
            FadeOptions options;
            options.Duration = 0.05f;
            options.MinAlpha = 0.2f;
            options.MaxAlpha = 1.0f;
            options.Force = true;
            (void)UIUtils::Fade(*group, this, FadeMode::FadeIn, options);
        }
    }
    cube->SetTrigger(Scale);
}

void PhotosphereAnimationEvents::RegisterEventMethods() {
    // The clips find the methods by these strings, so they must stay the same when a method is
    // renamed.
    engine::AnimationEventMethods::Register<PhotosphereAnimationEvents>(
        "StartLeftCube", &PhotosphereAnimationEvents::StartLeftCube);
    engine::AnimationEventMethods::Register<PhotosphereAnimationEvents>(
        "StartRightCube", &PhotosphereAnimationEvents::StartRightCube);
    engine::AnimationEventMethods::Register<PhotosphereAnimationEvents>(
        "StopLeftCube", &PhotosphereAnimationEvents::StopLeftCube);
}

}  // namespace trelk
