/*
 * Creates tweens that animate one property of a UI component or transform. Each public function
 * only supplies a getter and a setter; Bind wraps them around a handle, has the TweenManager
 * create the tween, and ties it to the component through its target and link. The returned tween
 * can still be configured by the caller.
 */
#include "engine/ui/UiTweens.h"

#include "engine/scene/Handle.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// A tween of one property of `component`, read and written through a handle so that a destroyed
// component is never touched.
template <typename T, typename C, typename Get, typename Set>
std::shared_ptr<Tweener<T>> Bind(TweenManager& tweens, C& component, T to, float duration, Get get,
                                 Set set) {
    Handle<C> handle(&component);
    // Both lambdas dereference the handle without checking it, so they depend on the link set
    // below to end the tween once the component is gone. Get and set themselves must not keep
    // references to the component.
    auto tween = tweens.To<T>([handle, get] { return get(*handle); },
                              [handle, set](T value) { set(*handle, value); }, to, duration);
    tween->SetTarget(&component).SetLink([handle] { return static_cast<bool>(handle); });
    return tween;
}
}  // namespace

std::shared_ptr<Tweener<float>> TweenAlpha(TweenManager& tweens, CanvasGroup& group, float to,
                                           float duration) {
    // Only the value type is spelled out; the component and lambda types are deduced from the
    // arguments.
    return Bind<float>(
        tweens, group, to, duration, [](CanvasGroup& g) { return g.Alpha(); },
        [](CanvasGroup& g, float v) { g.SetAlpha(v); });
}

std::shared_ptr<Tweener<Color>> TweenColor(TweenManager& tweens, Graphic& graphic, Color to,
                                           float duration) {
    // Writes the whole colour including alpha, so running it together with TweenGraphicAlpha on
    // one graphic makes the two overwrite each other's alpha.
    return Bind<Color>(
        tweens, graphic, to, duration, [](Graphic& g) { return g.GetColor(); },
        [](Graphic& g, Color v) { g.SetColor(v); });
}

std::shared_ptr<Tweener<float>> TweenGraphicAlpha(TweenManager& tweens, Graphic& graphic, float to,
                                                  float duration) {
    // Each step takes the graphic's current colour and replaces only its alpha, so red, green and
    // blue set by other code during the tween are kept.
    return Bind<float>(
        tweens, graphic, to, duration, [](Graphic& g) { return g.GetColor().a; },
        [](Graphic& g, float v) { g.SetColor(g.GetColor().WithAlpha(v)); });
}

std::shared_ptr<Tweener<float>> TweenFillAmount(TweenManager& tweens, UiImage& image, float to,
                                                float duration) {
    // SetFillAmount clamps to 0 .. 1, so an ease that overshoots to 1.1 simply holds the image
    // full.
    return Bind<float>(
        tweens, image, to, duration, [](UiImage& i) { return i.FillAmount(); },
        [](UiImage& i, float v) { i.SetFillAmount(v); });
}

std::shared_ptr<Tweener<Vector2>> TweenAnchoredPosition(TweenManager& tweens, RectTransform& rect,
                                                        Vector2 to, float duration) {
    return Bind<Vector2>(
        tweens, rect, to, duration, [](RectTransform& r) { return r.AnchoredPosition(); },
        [](RectTransform& r, Vector2 v) { r.SetAnchoredPosition(v); });
}

std::shared_ptr<Tweener<Vector3>> TweenLocalScale(TweenManager& tweens, Transform& transform,
                                                  Vector3 to, float duration) {
    return Bind<Vector3>(
        tweens, transform, to, duration, [](Transform& t) { return t.LocalScale(); },
        [](Transform& t, Vector3 v) { t.SetLocalScale(v); });
}

std::shared_ptr<Tweener<Vector3>> TweenPosition(TweenManager& tweens, Transform& transform,
                                                Vector3 to, float duration) {
    return Bind<Vector3>(
        tweens, transform, to, duration, [](Transform& t) { return t.Position(); },
        [](Transform& t, Vector3 v) { t.SetPosition(v); });
}

std::shared_ptr<Tweener<Vector3>> TweenLocalPosition(TweenManager& tweens, Transform& transform,
                                                     Vector3 to, float duration) {
    return Bind<Vector3>(
        tweens, transform, to, duration, [](Transform& t) { return t.LocalPosition(); },
        [](Transform& t, Vector3 v) { t.SetLocalPosition(v); });
}

}  // namespace engine
