/*
 * Starts a there-and-back scale tween on enable and keeps hold of it, so that the next enable or
 * the destruction can kill it.
 */
#include "module/ui/ScaleOnStart.h"

#include "engine/base/log.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/UiTweens.h"

namespace trelk {

void ScaleOnStart::OnEnable() {
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (tweens == nullptr) {
        engine::Logger("ScaleOnStart").Warning("No tween manager runs; {} does not scale", Name());
        return;
    }
    if (_tween) {
        _tween->Kill();
    }
    auto tween = engine::TweenLocalScale(*tweens, GetTransform(), targetScale, scaleDuration);
    // One loop is one way, so a scaleDuration of 0.5 makes a pop of 1 s.
    tween->SetLoops(2, engine::LoopType::Yoyo);
    _tween = tween;
}

void ScaleOnStart::OnDestroy() {
    if (_tween) {
        _tween->Kill();
        _tween.reset();
    }
}

}  // namespace trelk
