#pragma once
// A screen or panel that shows and hides with an animation on its opacity group (a fade, and
// optionally a scale from a smaller size) and tells listeners about its four moments:
//   Show():  onShowStarted at once; onShowFinished when the show animation ends.
//   Hide():  onHideStarted at once; onHideFinished when the hide animation ends, after the
//            object has been deactivated (unless deactivateOnHide is off).
// Instant show or hide (or an animation of zero duration, or no TweenManager) fires both moments
// of the pair at once, in order. While animating the view takes no clicks; a visible view is
// interactable and blocks the pointer, a hidden one does neither. Showing a hiding view (or the
// reverse) turns it round from where the animation stands.
//
// A view is found by its name (the object's name unless set). Activating or deactivating its
// object directly bypasses the animations and the moments: the view then reads as shown or
// hidden. The animations run on TweenManager::Current(), targeting the view.

#include "engine/base/math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/tween/Ease.h"
#include "engine/ui/Fwd.h"
#include "engine/ui/UiEvent.h"

#include <memory>
#include <string>

namespace engine {

class Tween;

enum class ViewState { Hidden, Showing, Visible, Hiding };

struct ViewAnimation {
    float duration = 0.25f;  // seconds of game time
    Ease ease = Ease::OutQuad;
    bool fade = true;
    bool scale = false;
    // The scale the view grows from when shown and shrinks to when hidden, relative to its rest
    // scale.
    Vector3 scaleFrom{0.8f, 0.8f, 1.0f};
};

class View : public Component {
public:
    UiEvent<> onShowStarted;
    UiEvent<> onShowFinished;
    UiEvent<> onHideStarted;
    UiEvent<> onHideFinished;

    View();

    [[nodiscard]] const std::string& ViewName() const;
    void SetViewName(std::string name) { _viewName = std::move(name); }

    [[nodiscard]] ViewState State() const;
    // Showing or shown.
    [[nodiscard]] bool IsVisible() const;
    void Show(bool instant = false);
    void Hide(bool instant = false);

    [[nodiscard]] const ViewAnimation& ShowAnimation() const { return _showAnimation; }
    void SetShowAnimation(const ViewAnimation& animation) { _showAnimation = animation; }
    [[nodiscard]] const ViewAnimation& HideAnimation() const { return _hideAnimation; }
    void SetHideAnimation(const ViewAnimation& animation) { _hideAnimation = animation; }
    [[nodiscard]] bool DeactivateOnHide() const { return _deactivateOnHide; }
    void SetDeactivateOnHide(bool value) { _deactivateOnHide = value; }

    // The view's opacity group (added when missing).
    CanvasGroup& GetCanvasGroup() const;

    // The first view with this name in the current world, inactive ones included.
    [[nodiscard]] static Handle<View> Find(const std::string& name);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Reconcile();
    void KillAnimation();
    void FinishShow();
    void FinishHide();
    [[nodiscard]] Vector3 RestScale() const;

    std::string _viewName;
    ViewState _state = ViewState::Hidden;
    ViewAnimation _showAnimation;
    ViewAnimation _hideAnimation;
    bool _deactivateOnHide = true;
    std::shared_ptr<Tween> _animation;
    mutable Vector3 _restScale;
    mutable bool _restScaleKnown = false;
};

}  // namespace engine
