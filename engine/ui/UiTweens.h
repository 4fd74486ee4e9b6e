#pragma once
// Tweens of UI and scene properties, tied to the tweened component: its address is the tween's
// target (so TweenManager::KillTweens(&group) stops them) and the tween dies quietly when the
// component is destroyed.

#include "engine/base/math.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Fwd.h"

#include <memory>

namespace engine {

class Transform;

std::shared_ptr<Tweener<float>> TweenAlpha(TweenManager& tweens, CanvasGroup& group, float to,
                                           float duration);
std::shared_ptr<Tweener<Color>> TweenColor(TweenManager& tweens, Graphic& graphic, Color to,
                                           float duration);
std::shared_ptr<Tweener<float>> TweenGraphicAlpha(TweenManager& tweens, Graphic& graphic, float to,
                                                  float duration);
std::shared_ptr<Tweener<float>> TweenFillAmount(TweenManager& tweens, UiImage& image, float to,
                                                float duration);
std::shared_ptr<Tweener<Vector2>> TweenAnchoredPosition(TweenManager& tweens, RectTransform& rect,
                                                        Vector2 to, float duration);
std::shared_ptr<Tweener<Vector3>> TweenLocalScale(TweenManager& tweens, Transform& transform,
                                                  Vector3 to, float duration);
std::shared_ptr<Tweener<Vector3>> TweenPosition(TweenManager& tweens, Transform& transform,
                                                Vector3 to, float duration);
std::shared_ptr<Tweener<Vector3>> TweenLocalPosition(TweenManager& tweens, Transform& transform,
                                                     Vector3 to, float duration);

}  // namespace engine
