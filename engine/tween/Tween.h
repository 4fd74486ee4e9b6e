#pragma once
// Tweens: a value driven from a start to an end over a duration, with an easing, a delay, loops
// and callbacks. A TweenManager creates them, advances them in the frame loop's Tweens phase and
// holds them until they complete or are killed; a caller may keep the shared pointer to control
// one (a finished or killed tween stays inert). A tween appended to a Sequence is driven by the
// sequence instead and is controlled through it.
//
// Timing:
//   - A tween created during a frame is first advanced in the next frame, so a 0.4 s tween made
//     in frame N completes in the first frame whose game time is 0.4 s later. A tween created
//     between frames is advanced by the next frame.
//   - The delay runs first. A To tween reads its start value when the delay is over.
//   - A loop boundary belongs to the loop that ends there: at exactly 1 s a one-second tween sits
//     on its end value and OnStepComplete has fired; the next loop starts after it.
//   - Yoyo loops play every second loop backwards (the same curve, reversed in time).
//
// Targets and lifetime: a tween may name a target (any address, typically the tweened component)
// for TweenManager::KillTweens. A link (SetLink) ties it to the life of something else, usually a
// scene object: once the link reports false the tween is killed without callbacks before it
// touches the value again. A setter or getter that throws (a handle whose object is gone) kills
// the tween too, with a logged error, so a destroyed target never crashes the frame.
//
// Callbacks run on the main thread inside the Tweens phase; they may create, kill or complete
// tweens, their own included. An exception escaping a callback is logged and swallowed.

#include "engine/base/math.h"
#include "engine/tween/Ease.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

enum class LoopType { Restart, Yoyo };
// Game time follows Time::deltaTime; Unscaled follows the real clock (animations that must run
// while game time is held, such as a pause screen).
enum class TweenClock { Game, Unscaled };

class Sequence;
class TweenManager;

// Only the TweenManager makes tweens; the key keeps the constructors usable by make_shared.
class TweenKey {
    friend class TweenManager;
    TweenKey() = default;
};

class Tween {
public:
    using Callback = std::function<void()>;

    virtual ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Settings. Change them before the tween starts; later changes apply from the next advance.
    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    // `loops` plays in total (0 counts as 1); -1 repeats until killed. A tween of zero duration
    // cannot loop forever and plays once.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetTarget(const void* target);
    Tween& SetLink(std::function<bool()> isAlive);
    Tween& SetClock(TweenClock clock);

    // OnStart: once, when the delay is over. OnUpdate: after every advance that moved it.
    // OnStepComplete: at the end of every loop. OnComplete: once, at the end of the last loop
    // (or through Complete). OnKill: when killed through Kill (not through a dead link).
    Tween& OnStart(Callback callback);
    Tween& OnUpdate(Callback callback);
    Tween& OnStepComplete(Callback callback);
    Tween& OnComplete(Callback callback);
    Tween& OnKill(Callback callback);

    void Pause();
    void Play();
    // Stops the tween for good; with `complete` it first jumps to its end (Complete).
    void Kill(bool complete = false);
    // Jumps to the end of the last loop (of the current loop for an infinite tween), firing the
    // callbacks on the way, and finishes. Nested tweens are completed through their sequence.
    void Complete();

    // Neither complete nor killed.
    [[nodiscard]] bool IsActive() const { return !_killed && !_complete; }
    [[nodiscard]] bool IsPlaying() const { return IsActive() && !_paused; }
    [[nodiscard]] bool IsPaused() const { return _paused; }
    [[nodiscard]] bool IsComplete() const { return _complete; }
    [[nodiscard]] bool IsKilled() const { return _killed; }
    [[nodiscard]] bool HasStarted() const { return _started; }
    [[nodiscard]] bool IsNested() const { return _parent != nullptr; }

    // Seconds of one loop, without the delay.
    [[nodiscard]] float Duration() const { return static_cast<float>(_duration); }
    // Delay plus all loops; infinity for an infinite tween.
    [[nodiscard]] float FullDuration() const { return static_cast<float>(FullSeconds()); }
    [[nodiscard]] float Delay() const { return static_cast<float>(_delay); }
    [[nodiscard]] int Loops() const { return _loops; }
    [[nodiscard]] LoopType GetLoopType() const { return _loopType; }
    [[nodiscard]] Ease GetEase() const { return _ease; }
    [[nodiscard]] const void* Target() const { return _target; }
    [[nodiscard]] TweenClock Clock() const { return _clock; }
    // The playhead in seconds since the tween began, delay included.
    [[nodiscard]] float Elapsed() const { return static_cast<float>(_elapsed); }
    [[nodiscard]] int64_t CompletedLoops() const { return _completedLoops; }

protected:
    Tween(double duration, Ease ease);

    // Shows the state of `cycle` at local time `to` (0 .. Duration), reached from `from`;
    // `inclusive` when the cycle begins at `from` (callbacks placed there fire).
    virtual void RenderCycle(int64_t cycle, double from, double to, bool inclusive) = 0;
    // Reads the start value (To tweens), once, when the tween first starts.
    virtual void CaptureStart() {}
    // Shows the state at the very beginning, without callbacks.
    virtual void ApplyStart() = 0;
    // A new loop begins (cycle > 0) moving forward.
    virtual void BeginCycle(int64_t /*cycle*/) {}

    [[nodiscard]] bool IsReversedCycle(int64_t cycle) const {
        return _loopType == LoopType::Yoyo && (cycle % 2) == 1;
    }
    // Runs a user callback, logging what escapes it.
    void Invoke(const Callback& callback, const char* what);
    // Moves the playhead (delay included) to `elapsed`, forwards or backwards.
    void GotoElapsed(double elapsed);
    // Back to before the start, showing the start state; keeps the captured start value.
    void Rewind();
    // Killed without callbacks (dead link, failing setter, manager shutdown).
    void KillSilently() {
        _killed = true;
        OnKilled();
    }
    // The tween was killed; a sequence takes its nested tweens with it.
    virtual void OnKilled() {}
    [[nodiscard]] double FullSeconds() const;

    double _duration = 0.0;
    double _delay = 0.0;
    Ease _ease = Ease::OutQuad;
    bool _started = false;
    bool _killed = false;
    Sequence* _parent = nullptr;  // the sequence this tween is nested in; it owns a reference

private:
    friend class Sequence;
    friend class TweenManager;

    [[nodiscard]] int EffectiveLoops() const;
    [[nodiscard]] double ActiveSeconds() const;
    [[nodiscard]] int64_t CycleEndingAt(double active) const;
    [[nodiscard]] int64_t CycleStartingAt(double active) const;
    void Forward(double fromActive, double toActive, bool inclusive);
    void Backward(double fromActive, double toActive);
    bool SafeRender(int64_t cycle, double from, double to, bool inclusive);
    [[nodiscard]] bool LinkAlive();

    int _loops = 1;
    LoopType _loopType = LoopType::Restart;
    const void* _target = nullptr;
    std::function<bool()> _link;
    TweenClock _clock = TweenClock::Game;
    Callback _onStart;
    Callback _onUpdate;
    Callback _onStepComplete;
    Callback _onComplete;
    Callback _onKill;
    double _elapsed = 0.0;
    int64_t _completedLoops = 0;
    int64_t _bornFrame = -1;  // frame of creation when made inside a frame
    bool _captured = false;
    bool _onStartFired = false;
    bool _complete = false;
    bool _paused = false;
};

namespace detail {
[[nodiscard]] inline float TweenLerp(float a, float b, float t) {
    return a + (b - a) * t;
}
[[nodiscard]] inline Vector2 TweenLerp(Vector2 a, Vector2 b, float t) {
    return a + (b - a) * t;
}
[[nodiscard]] inline Vector3 TweenLerp(Vector3 a, Vector3 b, float t) {
    return a + (b - a) * t;
}
[[nodiscard]] inline Vector4 TweenLerp(Vector4 a, Vector4 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t};
}
[[nodiscard]] inline Color TweenLerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
// Rotations do not overshoot: back and elastic curves are clamped to the arc between the two.
[[nodiscard]] inline Quaternion TweenLerp(Quaternion a, Quaternion b, float t) {
    return Quaternion::Slerp(a, b, t);
}
}  // namespace detail

// A tween of one value of type T (float, Vector2, Vector3, Vector4, Color, Quaternion) through a
// setter; To tweens read their start through a getter when they start.
template <typename T>
class Tweener final : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(T)>;

    Tweener(TweenKey, Getter getter, Setter setter, T start, T end, double duration, Ease ease)
        : Tween(duration, ease),
          _getter(std::move(getter)),
          _setter(std::move(setter)),
          _start(start),
          _end(end) {}

    // Valid once started for a To tween; from creation for a FromTo tween.
    [[nodiscard]] T StartValue() const { return _start; }
    [[nodiscard]] T EndValue() const { return _end; }

protected:
    void CaptureStart() override {
        if (_getter) {
            _start = _getter();
        }
    }
    void ApplyStart() override { _setter(_start); }
    void RenderCycle(int64_t cycle, double /*from*/, double to, bool /*inclusive*/) override {
        double ratio = _duration > 0.0 ? to / _duration : 1.0;
        if (IsReversedCycle(cycle)) {
            ratio = 1.0 - ratio;
        }
        _setter(detail::TweenLerp(_start, _end, Evaluate(_ease, static_cast<float>(ratio))));
    }

private:
    Getter _getter;
    Setter _setter;
    T _start;
    T _end;
};

}  // namespace engine
