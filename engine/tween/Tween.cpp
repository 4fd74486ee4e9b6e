/*
 * Moves a playhead across a delay and a number of loops and turns the distance covered into render
 * calls and callbacks. GotoElapsed is the central step: it checks the link, snaps the playhead to
 * nearby boundaries, captures the start value once, then has Forward or Backward split the move
 * into per-loop pieces for SafeRender. _elapsed includes the delay, while the "active" times given
 * to the cycle helpers do not. User callbacks may kill the tween in mid-step, so _killed is tested
 * again before work continues.
 */
#include "engine/tween/Tween.h"

#include "engine/base/log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace engine {

namespace {
constexpr double Infinite = std::numeric_limits<double>::infinity();
// Cycle indices stay far below what int64 holds even for a tween left running for years.
constexpr double MaxCycle = 1e15;
// Frame deltas are floats summed in double, so 3 x 0.1 s can fall short of a 0.3f duration by a
// hair; a playhead within this of a boundary counts as on it.
constexpr double TimeEpsilon = 1e-6;
const Logger TweenLog("Tween");
}  // namespace

Tween::Tween(double duration, Ease ease) : _duration(std::max(0.0, duration)), _ease(ease) {
}

Tween::~Tween() = default;

Tween& Tween::SetEase(Ease ease) {
    _ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    _delay = std::max(0.0, static_cast<double>(seconds));
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    _loops = loops < 0 ? -1 : std::max(1, loops);
    _loopType = type;
    return *this;
}

Tween& Tween::SetTarget(const void* target) {
    _target = target;
    return *this;
}

Tween& Tween::SetLink(std::function<bool()> isAlive) {
    _link = std::move(isAlive);
    return *this;
}

Tween& Tween::SetClock(TweenClock clock) {
    _clock = clock;
    return *this;
}

Tween& Tween::OnStart(Callback callback) {
    _onStart = std::move(callback);
    return *this;
}

Tween& Tween::OnUpdate(Callback callback) {
    _onUpdate = std::move(callback);
    return *this;
}

Tween& Tween::OnStepComplete(Callback callback) {
    _onStepComplete = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(Callback callback) {
    _onComplete = std::move(callback);
    return *this;
}

Tween& Tween::OnKill(Callback callback) {
    _onKill = std::move(callback);
    return *this;
}

void Tween::Pause() {
    // TweenManager::Update reads this flag and skips the tween; GotoElapsed ignores it, so
    // Complete still works on a paused tween.
    _paused = true;
}

void Tween::Play() {
    _paused = false;
}

// A tween that has already completed skips the jump but still runs OnKill. _killed is set before
// the callback, so a Kill from inside OnKill returns at once instead of recursing.
void Tween::Kill(bool complete) {
    if (_killed) {
        return;
    }
    if (_parent != nullptr) {
        TweenLog.Warning("Kill on a tween inside a sequence is ignored; kill the sequence");
        return;
    }
    if (complete && !_complete) {
        Complete();
        if (_killed) {
            return;  // a completion callback killed it already
        }
    }
    _killed = true;
    OnKilled();
    Invoke(_onKill, "OnKill");
}

void Tween::Complete() {
    if (_killed || _complete) {
        return;
    }
    if (_parent != nullptr) {
        TweenLog.Warning("Complete on a tween inside a sequence is ignored; complete the sequence");
        return;
    }
    if (!LinkAlive()) {
        KillSilently();
        return;
    }
    if (std::isfinite(ActiveSeconds())) {
        GotoElapsed(_delay + ActiveSeconds());
        return;
    }
    // Infinite: finish the loop in progress.
    const double active = std::max(0.0, _elapsed - _delay);
    // With one-second loops and no delay, a playhead at 2.5 gives cycle 2 and jumps to 3.0. At
    // exactly 3.0 the cycle is still 2 and its end is already shown, so the jump is skipped. A
    // tween that has not started finishes its first loop.
    const double cycle = _started ? static_cast<double>(CycleEndingAt(active)) : 0.0;
    const bool atCycleEnd = _started && active > 0.0 && active >= (cycle + 1.0) * _duration;
    if (!atCycleEnd) {
        GotoElapsed(_delay + (cycle + 1.0) * _duration);
    }
    // GotoElapsed never completes an endless tween, since no playhead reaches infinity, so the
    // flag is set here unless a callback got there first.
    if (!_killed && !_complete) {
        _complete = true;
        Invoke(_onComplete, "OnComplete");
    }
}

int Tween::EffectiveLoops() const {
    return _loops < 0 && _duration <= 0.0 ? 1 : _loops;
}

double Tween::ActiveSeconds() const {
    const int loops = EffectiveLoops();
    return loops < 0 ? Infinite : _duration * loops;
}

double Tween::FullSeconds() const {
    return _delay + ActiveSeconds();
}

// A boundary counts for the loop that ends there: with one-second loops 1.0 gives ceil(0.999999) -
// 1 = 0, and 1.5 gives 1. A zero-length tween goes straight to its last loop, so the parity of the
// loop count decides where a yoyo ends.
int64_t Tween::CycleEndingAt(double active) const {
    const int loops = EffectiveLoops();
    if (_duration <= 0.0) {
        return loops > 0 ? loops - 1 : 0;
    }
    if (active <= 0.0) {
        return 0;
    }
    double cycle = std::ceil((active - TimeEpsilon) / _duration) - 1.0;
    cycle = std::clamp(cycle, 0.0, MaxCycle);
    if (loops > 0) {
        cycle = std::min(cycle, static_cast<double>(loops - 1));
    }
    return static_cast<int64_t>(cycle);
}

// The counterpart for moving backwards: 1.0 gives floor(1.000001) = 1, the loop that starts there.
// The end of the last loop has no successor, so with three loops 3.0 is held at 2.
int64_t Tween::CycleStartingAt(double active) const {
    const int loops = EffectiveLoops();
    if (_duration <= 0.0 || active <= 0.0) {
        return 0;
    }
    double cycle = std::clamp(std::floor((active + TimeEpsilon) / _duration), 0.0, MaxCycle);
    if (loops > 0) {
        cycle = std::min(cycle, static_cast<double>(loops - 1));
    }
    return static_cast<int64_t>(cycle);
}

bool Tween::LinkAlive() {
    if (!_link) {
        return true;
    }
    try {
        return _link();
    } catch (const std::exception& error) {
        TweenLog.Error("Link check failed ({}); the tween is killed", error.what());
    } catch (...) {
        TweenLog.Error("Link check failed; the tween is killed");
    }
    return false;
}

void Tween::Invoke(const Callback& callback, const char* what) {
    if (!callback) {
        return;
    }
    Callback copy = callback;  // the callback may replace itself
    try {
        copy();
    } catch (const std::exception& error) {
        TweenLog.Error("{} callback threw: {}", what, error.what());
    } catch (...) {
        TweenLog.Error("{} callback threw a non-standard exception", what);
    }
}

// False tells the caller to stop, either because the setter threw or because it killed this tween
// itself.
bool Tween::SafeRender(int64_t cycle, double from, double to, bool inclusive) {
    try {
        RenderCycle(cycle, from, to, inclusive);
        return !_killed;
    } catch (const std::exception& error) {
        TweenLog.Error("Setting the tweened value failed ({}); the tween is killed", error.what());
    } catch (...) {
        TweenLog.Error("Setting the tweened value failed; the tween is killed");
    }
    KillSilently();
    return false;
}

void Tween::GotoElapsed(double elapsed) {
    if (_killed) {
        return;
    }
    if (!LinkAlive()) {
        KillSilently();
        return;
    }
    const double active = ActiveSeconds();
    elapsed = std::max(0.0, elapsed);
    // Summed deltas can stop just short of the end or overshoot it; both land on the end, so the
    // last value shown is the final one. An endless tween has no end to clamp to.
    if (std::isfinite(active) && elapsed > _delay + active - TimeEpsilon) {
        elapsed = _delay + active;
    }
    if (std::abs(elapsed - _delay) < TimeEpsilon) {
        elapsed = _delay;
    }
    const double previous = _elapsed;
    _elapsed = elapsed;
    double fromActive = previous - _delay;
    const double toActive = elapsed - _delay;

    if (toActive < 0.0) {
        // Before the start: only a sequence playing backwards brings a started tween here.
        if (_started && fromActive > 0.0) {
            try {
                ApplyStart();
            } catch (const std::exception& error) {
                TweenLog.Error("Setting the tweened value failed ({}); the tween is killed",
                               error.what());
                KillSilently();
            }
        }
        _complete = false;
        return;
    }

    bool inclusive = false;
    if (!_started) {
        _started = true;
        // _captured and _onStartFired outlive Rewind, so a replay starts from the first captured
        // value and OnStart is not repeated.
        if (!_captured) {
            _captured = true;
            try {
                CaptureStart();
            } catch (const std::exception& error) {
                TweenLog.Error("Reading the start value failed ({}); the tween is killed",
                               error.what());
                KillSilently();
                return;
            }
        }
        if (!_onStartFired) {
            _onStartFired = true;
            Invoke(_onStart, "OnStart");
            if (_killed) {
                return;
            }
        }
        fromActive = 0.0;
        inclusive = true;
    } else if (fromActive < 0.0) {
        fromActive = 0.0;
        inclusive = true;
    }

    // An inclusive step runs even when the distance is zero, which is how a start value is shown
    // and how a zero-length tween finishes.
    if (toActive > fromActive || inclusive) {
        Forward(fromActive, toActive, inclusive);
    } else if (toActive < fromActive) {
        Backward(fromActive, toActive);
    } else {
        return;  // nothing moved
    }
    if (_killed) {
        return;
    }
    Invoke(_onUpdate, "OnUpdate");
    if (_killed) {
        return;
    }
    // _complete is tested because a callback above may have called Complete, which already ran
    // OnComplete.
    if (toActive >= active && !_complete && toActive >= fromActive) {
        _complete = true;
        Invoke(_onComplete, "OnComplete");
    }
}

// From 0.5 to 2.3 with one-second loops this renders loop 0 from 0.5 to 1, loop 1 from 0 to 1 and
// loop 2 from 0 to 0.3, with OnStepComplete after the first two.
void Tween::Forward(double fromActive, double toActive, bool inclusive) {
    int64_t first = CycleEndingAt(fromActive);
    const int64_t last = CycleEndingAt(toActive);
    double from = fromActive - static_cast<double>(first) * _duration;
    bool entering = false;
    // Going from 1.0 to 1.2, the start lies in loop 0 with nothing left to play, so the walk
    // begins at loop 1 and BeginCycle runs for it.
    if (!inclusive && _duration > 0.0 && from >= _duration - TimeEpsilon && last > first) {
        // Sitting on the end of a finished loop: the next one begins now.
        ++first;
        from = 0.0;
        inclusive = true;
        entering = true;
    }
    for (int64_t cycle = first; cycle <= last; ++cycle) {
        const bool isFirst = cycle == first;
        if ((!isFirst || entering) && cycle > 0) {
            BeginCycle(cycle);
            if (_killed) {
                return;
            }
        }
        const double start = isFirst ? from : 0.0;
        double end = cycle == last ? toActive - static_cast<double>(cycle) * _duration : _duration;
        if (end > _duration - TimeEpsilon) {
            end = _duration;
        }
        if (!SafeRender(cycle, start, end, isFirst ? inclusive : true)) {
            return;
        }
        if (_duration <= 0.0 || end >= _duration) {
            _completedLoops = cycle + 1;
            Invoke(_onStepComplete, "OnStepComplete");
            if (_killed) {
                return;
            }
        }
    }
}

// From 2.5 back to 1.0 with one-second loops, loop 2 runs from 0.5 to 0 and loop 1 from 1 to 0;
// loop 0 is not touched, because 1.0 is taken as the start of loop 1. Neither BeginCycle nor
// OnStepComplete runs on the way.
void Tween::Backward(double fromActive, double toActive) {
    _complete = false;
    const int64_t first = CycleEndingAt(fromActive);
    const int64_t last = CycleStartingAt(toActive);
    for (int64_t cycle = first; cycle >= last; --cycle) {
        const double start =
            cycle == first ? fromActive - static_cast<double>(cycle) * _duration : _duration;
        const double end = cycle == last ? toActive - static_cast<double>(cycle) * _duration : 0.0;
        // The epsilon in CycleStartingAt can pick a loop that begins a hair after toActive, which
        // would make the local time slightly negative.
        if (!SafeRender(cycle, start, std::max(0.0, end), false)) {
            return;
        }
    }
}

void Tween::Rewind() {
    if (!_started || _killed) {
        _elapsed = 0.0;
        return;
    }
    try {
        ApplyStart();
    } catch (const std::exception& error) {
        TweenLog.Error("Setting the tweened value failed ({}); the tween is killed", error.what());
        KillSilently();
    }
    _started = false;
    _complete = false;
    _elapsed = 0.0;
    _completedLoops = 0;
}

}  // namespace engine
