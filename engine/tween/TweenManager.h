#pragma once
// Creates tweens and sequences and advances them once per frame in the frame loop's Tweens phase
// (game time, or real time for tweens set to TweenClock::Unscaled). It holds every running
// top-level tween until it completes or is killed. One per frame loop; the loop must outlive it.
// `Current()` is the manager created last and still alive, for components that tween without
// being handed one. Destroying the manager kills its tweens without callbacks.
//
//   auto fade = tweens.To<float>([&] { return group.alpha(); },
//                                [&](float a) { group.SetAlpha(a); }, 1.0f, 0.25f);
//   fade->SetEase(Ease::OutCubic).SetTarget(&group).OnComplete([] { ... });
//   tweens.KillTweens(&group);   // stops it where it is

#include "engine/base/CurrentInstance.h"
#include "engine/base/FrameLoop.h"
#include "engine/base/math.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tween.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class TweenManager {
public:
    // Tweens run at this order within the Tweens phase.
    static constexpr int PhaseOrder = 0;

    explicit TweenManager(FrameLoop& loop);
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Null when none exists.
    [[nodiscard]] static TweenManager* Current();

    // From the getter's value at the start (after the delay) to `end`.
    template <typename T>
    std::shared_ptr<Tweener<T>> To(std::function<T()> getter, std::function<void(T)> setter, T end,
                                   float duration);
    // From `start` to `end`; the start value is shown when the tween starts.
    template <typename T>
    std::shared_ptr<Tweener<T>> FromTo(std::function<void(T)> setter, T start, T end,
                                       float duration);
    // The alpha of a colour, keeping its other channels as the getter reports them.
    std::shared_ptr<Tweener<float>> ToAlpha(std::function<Color()> getter,
                                            std::function<void(Color)> setter, float endAlpha,
                                            float duration);
    // An empty sequence to build (its ease is Linear).
    std::shared_ptr<Sequence> CreateSequence();
    // Calls `callback` once after `delaySeconds` (a sequence with one callback).
    std::shared_ptr<Sequence> DelayedCall(float delaySeconds, Tween::Callback callback);

    // Top-level tweens naming `target` (nested tweens answer to their sequence). They are killed,
    // after jumping to their end with `complete`. Returns how many were affected.
    int KillTweens(const void* target, bool complete = false);
    int KillAll(bool complete = false);
    int PauseTweens(const void* target);
    int PlayTweens(const void* target);
    [[nodiscard]] bool IsTweening(const void* target) const;
    // Running top-level tweens (paused ones count).
    [[nodiscard]] int ActiveCount() const;

    // New value tweens take this ease; OutQuad unless changed.
    [[nodiscard]] Ease DefaultEase() const { return _defaultEase; }
    void SetDefaultEase(Ease ease) { _defaultEase = ease; }

    // Advances every running tween; the Tweens phase calls it with the frame's deltas.
    void Update(float gameDelta, float realDelta);

private:
    void Register(const std::shared_ptr<Tween>& tween);
    void Sweep();
    template <typename F>
    int ForTarget(const void* target, F&& action);

    FrameLoop& _loop;
    FrameLoop::HandlerId _handler;
    std::vector<std::shared_ptr<Tween>> _tweens;
    double _lastRealTime = 0.0;
    Ease _defaultEase = Ease::OutQuad;
    int _updating = 0;
    CurrentInstance<TweenManager> _current;
};

template <typename T>
std::shared_ptr<Tweener<T>> TweenManager::To(std::function<T()> getter,
                                             std::function<void(T)> setter, T end, float duration) {
    T start = end;  // replaced by the getter's value when the tween starts
    auto tween = std::make_shared<Tweener<T>>(TweenKey{}, std::move(getter), std::move(setter),
                                              start, end, duration, _defaultEase);
    Register(tween);
    return tween;
}

template <typename T>
std::shared_ptr<Tweener<T>> TweenManager::FromTo(std::function<void(T)> setter, T start, T end,
                                                 float duration) {
    auto tween = std::make_shared<Tweener<T>>(TweenKey{}, std::function<T()>{}, std::move(setter),
                                              start, end, duration, _defaultEase);
    Register(tween);
    return tween;
}

}  // namespace engine
