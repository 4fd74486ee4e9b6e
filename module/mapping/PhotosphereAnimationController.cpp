/*
 * Drives the arrow and cube animators from the sweep's progress. Discovery counts enable the next
 * indicator's collider and start the arrow for that side; filling events from the two side
 * listeners stop the arrow and the cube once the gaze has arrived. The subscriptions last from
 * OnEnable to OnDisable, and both ends put the animators into the same default state.
 */
#include "module/mapping/PhotosphereAnimationController.h"

#include "engine/animation/Animator.h"
#include "engine/scene/GameObject.h"
#include "module/mapping/PhotosphereRaycastListener.h"
#include "module/mapping/PhotosphereRaycasting.h"

namespace trelk {

namespace {

// A missing animator is skipped, here and in Switch, so a template may leave some of them out.
void Trigger(const engine::Handle<engine::Animator>& animator, std::string_view trigger) {
    if (animator) {
        animator->SetTrigger(trigger);
    }
}

void Switch(const engine::Handle<engine::Animator>& animator, bool on) {
    if (animator) {
        animator->SetEnabled(on);
    }
}

}  // namespace

void PhotosphereAnimationController::SetAnimators(engine::Animator* leftCube,
                                                  engine::Animator* rightCube,
                                                  engine::Animator* leftArrow,
                                                  engine::Animator* rightArrow) {
    _leftCube = leftCube;
    _rightCube = rightCube;
    _leftArrowAnimator = leftArrow;
    _rightArrowAnimator = rightArrow;
}

void PhotosphereAnimationController::SetFillingListeners(PhotosphereRaycastListener* left,
                                                         PhotosphereRaycastListener* right) {
    _leftFillingListener = left;
    _rightFillingListener = right;
}

void PhotosphereAnimationController::Awake() {
    // A listener given by the template wins; the search below the cube only fills a gap. It
    // belongs in Awake because OnEnable subscribes to whatever is set by then.
    if (!_leftFillingListener && _leftCube) {
        _leftFillingListener =
            _leftCube->GetGameObject().GetComponentInChildren<PhotosphereRaycastListener>(true);
    }
    if (!_rightFillingListener && _rightCube) {
        _rightFillingListener =
            _rightCube->GetGameObject().GetComponentInChildren<PhotosphereRaycastListener>(true);
    }
}

void PhotosphereAnimationController::OnEnable() {
    // The event belongs to the class, not to an instance, so no raycasting component has to be
    // found first.
    _onIndicatorDiscovered = PhotosphereRaycasting::OnIndicatorDiscovered().Subscribe(
        [this](int count, int total) { IndicatorDiscovered(count, total); });
    // Subscribed again at each enable, which also restores the connections that FillingStarted
    // releases. Both sides share one handler, which tells them apart by the count.
    if (_leftFillingListener) {
        _onLeftFillingStarted = _leftFillingListener->OnFillingStarted().Subscribe(
            [this](int count) { FillingStarted(count); });
    }
    if (_rightFillingListener) {
        _onRightFillingStarted = _rightFillingListener->OnFillingStarted().Subscribe(
            [this](int count) { FillingStarted(count); });
    }
    ApplyDefaults();
}

void PhotosphereAnimationController::OnDisable() {
    _onIndicatorDiscovered.Release();
    _onLeftFillingStarted.Release();
    _onRightFillingStarted.Release();
    ApplyDefaults();
}

// Nothing in this class switches the cubes' animators back on; PhotosphereAnimationEvents is given
// cube animators as well.
void PhotosphereAnimationController::ApplyDefaults() {
    Switch(_leftArrowAnimator, true);
    Switch(_rightArrowAnimator, true);
    Switch(_leftCube, false);
    Switch(_rightCube, false);
}

// Walks the sweep by the number of indicators found: 1 opens the right side, 2 stops the right
// arrow and opens the left side, 3 stops the left arrow. Other counts change nothing.
void PhotosphereAnimationController::IndicatorDiscovered(int count, int /*total*/) {
    switch (count) {
        case 1:
            if (_rightFillingListener) {
                _rightFillingListener->SetColliderEnabled(true);
            }
            // Enabled before the trigger is set, so that the trigger goes to an animator that is
            // running.
            Switch(_rightArrowAnimator, true);
            Trigger(_rightArrowAnimator, StartAnimation);
            break;
        case 2:
            // Repeats the stop that FillingStarted sends for count 1, so the arrow is also told to
            // stop if that event never came.
            Trigger(_rightArrowAnimator, Stop);
            if (_leftFillingListener) {
                _leftFillingListener->SetColliderEnabled(true);
            }
            Switch(_leftArrowAnimator, true);
            Trigger(_leftArrowAnimator, StartAnimation);
            break;
        case 3:
            Trigger(_leftArrowAnimator, Stop);
            break;
        default:
            break;
    }
}

// Count 1 stands for the right side and 2 for the left, matching the sides IndicatorDiscovered
// opens at those counts.
void PhotosphereAnimationController::FillingStarted(int count) {
    if (count == 1) {
        // Makes the reaction one-shot until the next OnEnable: if the gaze leaves the indicator
        // and filling starts again, the Stop triggers are not set a second time.
        _onRightFillingStarted.Release();
        Trigger(_rightArrowAnimator, Stop);
        Trigger(_rightCube, Stop);
    } else if (count == 2) {
        _onLeftFillingStarted.Release();
        Trigger(_leftArrowAnimator, Stop);
        Trigger(_leftCube, Stop);
    }
}

}  // namespace trelk
