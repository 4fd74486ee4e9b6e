#include "engine/ui/View.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

View::View() {
    _state = gameObject().activeSelf() ? ViewState::Visible : ViewState::Hidden;
}

void View::Awake() {
    RequireRectTransform(gameObject());
    canvasGroup();
    (void)RestScale();  // the scale the view has when first set up is its rest scale
}

void View::OnDestroy() {
    KillAnimation();
}

const std::string& View::viewName() const {
    return _viewName.empty() ? gameObject().name() : _viewName;
}

CanvasGroup& View::canvasGroup() const {
    if (auto group = GetComponent<CanvasGroup>()) {
        return *group;
    }
    return *gameObject().AddComponent<CanvasGroup>();
}

Vector3 View::RestScale() const {
    if (!_restScaleKnown) {
        _restScale = transform().localScale();
        _restScaleKnown = true;
    }
    return _restScale;
}

ViewState View::state() const {
    const bool active = gameObject().activeSelf();
    if (_state != ViewState::Hidden && !active) {
        return ViewState::Hidden;
    }
    if (_state == ViewState::Hidden && active && _deactivateOnHide) {
        return ViewState::Visible;
    }
    return _state;
}

bool View::IsVisible() const {
    const ViewState current = state();
    return current == ViewState::Showing || current == ViewState::Visible;
}

void View::Reconcile() {
    const ViewState actual = state();
    if (actual == _state) {
        return;
    }
    KillAnimation();
    _state = actual;
    if (actual == ViewState::Visible) {
        // Activated directly: show it as it would be after an instant show.
        CanvasGroup& group = canvasGroup();
        group.SetAlpha(1.0f);
        group.SetInteractable(true);
        group.SetBlocksRaycasts(true);
        transform().SetLocalScale(RestScale());
    }
}

void View::KillAnimation() {
    if (_animation) {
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
    const bool wasHidden = _state == ViewState::Hidden;
    KillAnimation();
    if (!gameObject().activeSelf()) {
        gameObject().SetActive(true);
    }
    CanvasGroup& group = canvasGroup();
    const ViewAnimation& animation = _showAnimation;
    const Vector3 rest = RestScale();
    const float startAlpha = animation.fade ? (wasHidden ? 0.0f : group.alpha()) : 1.0f;
    const Vector3 startScale =
        animation.scale
            ? (wasHidden ? Vector3::Scale(animation.scaleFrom, rest) : transform().localScale())
            : rest;
    _state = ViewState::Showing;
    group.SetInteractable(false);
    group.SetBlocksRaycasts(true);
    group.SetAlpha(startAlpha);
    transform().SetLocalScale(startScale);

    onShowStarted.Invoke();
    if (_state != ViewState::Showing) {
        return;  // a listener hid it again
    }
    TweenManager* tweens = TweenManager::Current();
    if (instant || animation.duration <= 0.0f || tweens == nullptr) {
        FinishShow();
        return;
    }
    Handle<View> self(this);
    const bool fade = animation.fade;
    const bool scale = animation.scale;
    auto tween = tweens->FromTo<float>(
        [self, fade, scale, startAlpha, startScale, rest](float progress) {
            if (View* view = self.Get()) {
                if (fade) {
                    view->canvasGroup().SetAlpha(Mathf::LerpUnclamped(startAlpha, 1.0f, progress));
                }
                if (scale) {
                    view->transform().SetLocalScale(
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
    CanvasGroup& group = canvasGroup();
    group.SetAlpha(1.0f);
    group.SetInteractable(true);
    group.SetBlocksRaycasts(true);
    transform().SetLocalScale(RestScale());
    _state = ViewState::Visible;
    onShowFinished.Invoke();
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
    CanvasGroup& group = canvasGroup();
    const ViewAnimation& animation = _hideAnimation;
    const float startAlpha = group.alpha();
    const Vector3 startScale = transform().localScale();
    const Vector3 endScale =
        animation.scale ? Vector3::Scale(animation.scaleFrom, RestScale()) : startScale;
    _state = ViewState::Hiding;
    group.SetInteractable(false);

    onHideStarted.Invoke();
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
                    view->canvasGroup().SetAlpha(Mathf::LerpUnclamped(startAlpha, 0.0f, progress));
                }
                view->transform().SetLocalScale(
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

void View::FinishHide() {
    _animation.reset();
    CanvasGroup& group = canvasGroup();
    group.SetAlpha(0.0f);
    group.SetInteractable(false);
    group.SetBlocksRaycasts(false);
    _state = ViewState::Hidden;
    if (_deactivateOnHide && gameObject().activeSelf()) {
        gameObject().SetActive(false);
    }
    onHideFinished.Invoke();
}

Handle<View> View::Find(const std::string& name) {
    World* world = World::Current();
    if (world == nullptr) {
        return {};
    }
    for (const Handle<View>& view : world->FindObjectsOfType<View>(true)) {
        if (view && view->viewName() == name) {
            return view;
        }
    }
    return {};
}

}  // namespace engine
