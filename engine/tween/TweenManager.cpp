/*
 * Keeps the list of running tweens and moves them forward when the frame loop reaches its Tweens
 * phase. The handler measures the real-time delta itself and passes both deltas to Update, which
 * walks the list by index and hands the new playhead to GotoElapsed. Callbacks may add, kill or
 * complete tweens during that walk, so new ones are appended behind its end and Sweep removes
 * finished ones only once no walk is running. Bulk calls act on a snapshot for the same reason.
 */
#include "engine/tween/TweenManager.h"

#include "engine/base/Time.h"

#include <algorithm>

namespace engine {

TweenManager::TweenManager(FrameLoop& loop) : _loop(loop), _lastRealTime(loop.RealTime()) {
    _handler = _loop.Add(
        FramePhase::Tweens,
        [this] {
            const double now = Time::RealtimeSinceStartup();
            const double real = std::max(0.0, now - _lastRealTime);
            _lastRealTime = now;
            Update(Time::DeltaTime(), static_cast<float>(real));
        },
        PhaseOrder);
    _current.Enter(this);
}

TweenManager::~TweenManager() {
    // The handler holds this, so it must be gone before the object is. The silent kill keeps tween
    // callbacks from running during teardown and leaves pointers held by callers inert.
    _loop.Remove(_handler);
    for (const auto& tween : _tweens) {
        tween->KillSilently();
    }
    _tweens.clear();
    _current.Leave();
}

TweenManager* TweenManager::Current() {
    return CurrentInstance<TweenManager>::Get();
}

void TweenManager::Register(const std::shared_ptr<Tween>& tween) {
    tween->_bornFrame = _loop.InFrame() ? Time::FrameCount() : -1;
    _tweens.push_back(tween);
}

std::shared_ptr<Tweener<float>> TweenManager::ToAlpha(std::function<Color()> getter,
                                                      std::function<void(Color)> setter,
                                                      float endAlpha, float duration) {
    auto readAlpha = [getter] { return getter().a; };
    // The colour is read again on each write, so changes other code makes to red, green or blue
    // during the fade are kept.
    auto writeAlpha = [getter, setter](float alpha) {
        Color color = getter();
        color.a = alpha;
        setter(color);
    };
    return To<float>(readAlpha, writeAlpha, endAlpha, duration);
}

std::shared_ptr<Sequence> TweenManager::CreateSequence() {
    auto sequence = std::make_shared<Sequence>(TweenKey{}, Ease::Linear);
    Register(sequence);
    return sequence;
}

std::shared_ptr<Sequence> TweenManager::DelayedCall(float delaySeconds, Tween::Callback callback) {
    auto sequence = CreateSequence();
    sequence->InsertCallback(delaySeconds, std::move(callback));
    return sequence;
}

// Tweens without a target hold null, so passing null here matches the untargeted ones. The count
// is taken from the snapshot, whatever earlier actions did to later entries.
template <typename F>
int TweenManager::ForTarget(const void* target, F&& action) {
    // A snapshot: the actions run callbacks, which may add or kill tweens.
    std::vector<std::shared_ptr<Tween>> matching;
    for (const auto& tween : _tweens) {
        if (tween->Target() == target && tween->IsActive() && !tween->IsNested()) {
            matching.push_back(tween);
        }
    }
    for (const auto& tween : matching) {
        action(*tween);
    }
    Sweep();
    return static_cast<int>(matching.size());
}

int TweenManager::KillTweens(const void* target, bool complete) {
    return ForTarget(target, [complete](Tween& tween) {
        // With complete, a dead link ends the tween without OnComplete or OnKill; a plain kill
        // does not ask the link.
        if (complete && !tween.LinkAlive()) {
            tween.KillSilently();
            return;
        }
        tween.Kill(complete);
    });
}

int TweenManager::KillAll(bool complete) {
    std::vector<std::shared_ptr<Tween>> all;
    for (const auto& tween : _tweens) {
        if (tween->IsActive() && !tween->IsNested()) {
            all.push_back(tween);
        }
    }
    for (const auto& tween : all) {
        tween->Kill(complete);
    }
    Sweep();
    return static_cast<int>(all.size());
}

int TweenManager::PauseTweens(const void* target) {
    return ForTarget(target, [](Tween& tween) { tween.Pause(); });
}

int TweenManager::PlayTweens(const void* target) {
    return ForTarget(target, [](Tween& tween) { tween.Play(); });
}

bool TweenManager::IsTweening(const void* target) const {
    return std::any_of(_tweens.begin(), _tweens.end(), [target](const auto& tween) {
        return tween->Target() == target && tween->IsActive() && !tween->IsNested();
    });
}

int TweenManager::ActiveCount() const {
    return static_cast<int>(std::count_if(_tweens.begin(), _tweens.end(), [](const auto& tween) {
        return tween->IsActive() && !tween->IsNested();
    }));
}

void TweenManager::Update(float gameDelta, float realDelta) {
    // A depth count, so an Update called from a callback leaves the outer walk still protected
    // from Sweep.
    ++_updating;
    const bool inFrame = _loop.InFrame();
    const int64_t frame = Time::FrameCount();
    // Tweens created by callbacks during this walk are appended and wait for the next update.
    const size_t count = _tweens.size();
    for (size_t i = 0; i < count; ++i) {
        std::shared_ptr<Tween> tween = _tweens[i];  // the vector may grow under the callbacks
        if (!tween->IsActive() || tween->IsNested() || tween->IsPaused()) {
            continue;
        }
        // A tween made earlier in this frame would otherwise be charged a delta that passed before
        // it existed.
        if (inFrame && tween->_bornFrame == frame) {
            continue;
        }
        const double delta = tween->Clock() == TweenClock::Unscaled ? realDelta : gameDelta;
        tween->GotoElapsed(tween->_elapsed + std::max(0.0, delta));
    }
    --_updating;
    Sweep();
}

void TweenManager::Sweep() {
    if (_updating > 0) {
        return;  // the walk in progress holds indices into the list
    }
    // Nested tweens leave the list because their sequence drives them and holds a reference.
    std::erase_if(_tweens, [](const std::shared_ptr<Tween>& tween) {
        return !tween->IsActive() || tween->IsNested();
    });
}

}  // namespace engine
