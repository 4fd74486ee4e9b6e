/*
 * Shows and hides a UI panel, at once or with a fade and scale animation, by moving it through
 * Hidden, Showing, Visible and Hiding. Show and Hide first call Reconcile, since other code may
 * have switched the object on or off directly. They then set the transitional state, raise the
 * started event and run a tween whose completion calls FinishShow or FinishHide. Those two set the
 * final values and raise the finished event.
 */
#include "engine/ui/View.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

View::View() {
    _state = GetGameObject().ActiveSelf() ? ViewState::Visible : ViewState::Hidden;
}

void View::Awake() {
    RequireRectTransform(GetGameObject());
    GetCanvasGroup();
    (void)RestScale();  // the scale the view has when first set up is its rest scale
}

void View::OnDestroy() {
    KillAnimation();
}

const std::string& View::ViewName() const {
    return _viewName.empty() ? GetGameObject().Name() : _viewName;
}

// Adds the group on first use, so even this const getter can change the object.
CanvasGroup& View::GetCanvasGroup() const {
    if (auto group = GetComponent<CanvasGroup>()) {
        return *group;
    }
    return *GetGameObject().AddComponent<CanvasGroup>();
}

// The scale is captured once and then reused. It must be read before an animation writes the
// scale, or a shrunken value would become the rest scale.
Vector3 View::RestScale() const {
    if (!_restScaleKnown) {
        _restScale = GetTransform().LocalScale();
        _restScaleKnown = true;
    }
    return _restScale;
}

// Compares the stored state with the object's own active flag, without changing either. An
// inactive object counts as hidden. An active one stored as Hidden was activated by other code,
// but only if hiding deactivates it; otherwise being active while hidden is normal.
ViewState View::State() const {
    const bool active = GetGameObject().ActiveSelf();
    if (_state != ViewState::Hidden && !active) {
        return ViewState::Hidden;
    }
    if (_state == ViewState::Hidden && active && _deactivateOnHide) {
        return ViewState::Visible;
    }
    return _state;
}

bool View::IsVisible() const {
    const ViewState current = State();
    // A view on its way out no longer counts as visible.
    return current == ViewState::Showing || current == ViewState::Visible;
}

void View::Reconcile() {
    const ViewState actual = State();
    if (actual == _state) {
        return;
    }
    // Stopped first, so that an old tween cannot write over the values set below.
    KillAnimation();
    _state = actual;
    if (actual == ViewState::Visible) {
        // Activated directly: show it as it would be after an instant show.
        CanvasGroup& group = GetCanvasGroup();
        group.SetAlpha(1.0f);
        group.SetInteractable(true);
        group.SetBlocksRaycasts(true);
        GetTransform().SetLocalScale(RestScale());
    }
}

void View::KillAnimation() {
    if (_animation) {
        // Moving empties _animation before Kill runs, so code re-entered from Kill finds no
        // animation.
        auto animation = std::move(_animation);
        animation->Kill();
    }
}

void View::Show(bool instant) {
    Reconcile();
    if (_state == ViewState::Visible) {
        return;
    }
    if (_state == ViewState::Showing) {
        if (instant) {
            FinishShow();
        }
        return;
    }
    // False here means a hide was interrupted. The show then starts from the current values: a
    // fade stopped at alpha 0.4 continues from 0.4 to 1 instead of jumping to 0.
    const bool wasHidden = _state == ViewState::Hidden;
    KillAnimation();
    if (!GetGameObject().ActiveSelf()) {
        GetGameObject().SetActive(true);
    }
    CanvasGroup& group = GetCanvasGroup();
    const ViewAnimation& animation = _showAnimation;
    const Vector3 rest = RestScale();
    const float startAlpha = animation.fade ? (wasHidden ? 0.0f : group.Alpha()) : 1.0f;
    const Vector3 startScale =
        animation.scale
            ? (wasHidden ? Vector3::Scale(animation.scaleFrom, rest) : GetTransform().LocalScale())
            : rest;
    _state = ViewState::Showing;
    group.SetInteractable(false);
    // Raycasts are blocked from the start, while interaction waits for FinishShow.
    group.SetBlocksRaycasts(true);
    group.SetAlpha(startAlpha);
    GetTransform().SetLocalScale(startScale);

    onShowStarted.Raise();
    // The state was set before the event, so a listener's call to Hide or Show takes effect and is
    // noticed here.
    if (_state != ViewState::Showing) {
        return;  // a listener hid it again
    }
    TweenManager* tweens = TweenManager::Current();
    // Without a tween manager the view still reaches its final state, and both events are raised.
    if (instant || animation.duration <= 0.0f || tweens == nullptr) {
        FinishShow();
        return;
    }
    Handle<View> self(this);
    const bool fade = animation.fade;
    const bool scale = animation.scale;
    // One progress value from 0 to 1 drives alpha and scale together. The unclamped interpolation
    // lets an ease overshoot: from scale 0.8 to 1, progress 1.1 gives 1.02. FinishShow then writes
    // the exact end values.
    auto tween = tweens->FromTo<float>(
        [self, fade, scale, startAlpha, startScale, rest](float progress) {
            if (View* view = self.Get()) {
                if (fade) {
                    view->GetCanvasGroup().SetAlpha(
                        Mathf::LerpUnclamped(startAlpha, 1.0f, progress));
                }
                if (scale) {
                    view->GetTransform().SetLocalScale(
                        Vector3::LerpUnclamped(startScale, rest, progress));
                }
            }
        },
        0.0f, 1.0f, animation.duration);
    tween->SetEase(animation.ease)
        .SetTarget(this)
        .SetLink([self] { return static_cast<bool>(self); })
        .OnComplete([self] {
            if (View* view = self.Get()) {
                view->FinishShow();
            }
        });
    _animation = tween;
}

void View::FinishShow() {
    _animation.reset();
    CanvasGroup& group = GetCanvasGroup();
    group.SetAlpha(1.0f);
    group.SetInteractable(true);
    group.SetBlocksRaycasts(true);
    GetTransform().SetLocalScale(RestScale());
    // Set before the event, so a listener that calls Hide starts from Visible.
    _state = ViewState::Visible;
    onShowFinished.Raise();
}

void View::Hide(bool instant) {
    Reconcile();
    if (_state == ViewState::Hidden) {
        return;
    }
    if (_state == ViewState::Hiding) {
        if (instant) {
            FinishHide();
        }
        return;
    }
    KillAnimation();
    CanvasGroup& group = GetCanvasGroup();
    const ViewAnimation& animation = _hideAnimation;
    // Starts from the current values, so hiding a half-shown view does not jump.
    const float startAlpha = group.Alpha();
    const Vector3 startScale = GetTransform().LocalScale();
    // Without a scale animation both ends are equal, and the tween keeps the scale where it is.
    const Vector3 endScale =
        animation.scale ? Vector3::Scale(animation.scaleFrom, RestScale()) : startScale;
    _state = ViewState::Hiding;
    group.SetInteractable(false);

    onHideStarted.Raise();
    if (_state != ViewState::Hiding) {
        return;  // a listener showed it again
    }
    TweenManager* tweens = TweenManager::Current();
    if (instant || animation.duration <= 0.0f || tweens == nullptr) {
        FinishHide();
        return;
    }
    Handle<View> self(this);
    const bool fade = animation.fade;
    auto tween = tweens->FromTo<float>(
        [self, fade, startAlpha, startScale, endScale](float progress) {
            if (View* view = self.Get()) {
                if (fade) {
                    view->GetCanvasGroup().SetAlpha(
                        Mathf::LerpUnclamped(startAlpha, 0.0f, progress));
                }
                view->GetTransform().SetLocalScale(
                    Vector3::LerpUnclamped(startScale, endScale, progress));
            }
        },
        0.0f, 1.0f, animation.duration);
    tween->SetEase(animation.ease)
        .SetTarget(this)
        .SetLink([self] { return static_cast<bool>(self); })
        .OnComplete([self] {
            if (View* view = self.Get()) {
                view->FinishHide();
            }
        });
    _animation = tween;
}

// The scale stays as the hide left it; the next Show sets its own starting scale.
void View::FinishHide() {
    _animation.reset();
    CanvasGroup& group = GetCanvasGroup();
    group.SetAlpha(0.0f);
    group.SetInteractable(false);
    group.SetBlocksRaycasts(false);
    _state = ViewState::Hidden;
    // Must happen before the event below: a listener calling Show would otherwise find a hidden
    // view still active, Reconcile would take it for activated directly, and the show would be
    // skipped.
    if (_deactivateOnHide && GetGameObject().ActiveSelf()) {
        GetGameObject().SetActive(false);
    }
    onHideFinished.Raise();
}

Handle<View> View::Find(const std::string& name) {
    World* world = World::Current();
    if (world == nullptr) {
        return {};
    }
    // The first match wins when names repeat; with no match the handle is empty.
    for (const Handle<View>& view : world->FindObjectsOfType<View>(true)) {
        if (view && view->ViewName() == name) {
            return view;
        }
    }
    return {};
}

}  // namespace engine
