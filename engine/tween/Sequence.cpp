/*
 * Builds a timeline of child tweens and callbacks, then plays it. The building methods add items
 * with a start time and stretch _duration to hold them, until CanChange refuses further edits.
 * RenderCycle turns a step within one loop into two timeline positions, applying direction and
 * ease, and hands them to PlayForward or PlayBackward. These place children by absolute elapsed
 * time, so a large step loses no child's end state, while callbacks fire by the interval crossed.
 */
#include "engine/tween/Sequence.h"

#include "engine/base/log.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
const Logger SequenceLog("Tween");
// Summed frame times miss exact positions by a hair; callbacks within this of the playhead count
// as reached (the same tolerance as the tweens' own boundaries).
constexpr double SequenceTimeEpsilon = 1e-6;
}  // namespace

Sequence::Sequence(TweenKey, Ease ease) : Tween(0.0, ease) {
}

bool Sequence::CanChange(const char* what) const {
    if (_started || _killed || IsComplete()) {
        SequenceLog.Error("Sequence.{} after the sequence started is ignored", what);
        return false;
    }
    return true;
}

// Checks a tween before AddTween links it; the sole change made here is to an endless loop count.
// Adding the same tween twice fails, because the first AddTween set its _parent.
bool Sequence::Adopt(const std::shared_ptr<Tween>& tween, const char* what) {
    if (!CanChange(what)) {
        return false;
    }
    if (!tween || tween.get() == this) {
        SequenceLog.Error("Sequence.{} needs another tween", what);
        return false;
    }
    if (tween->_parent != nullptr || tween->_started || !tween->IsActive()) {
        SequenceLog.Error("Sequence.{}: the tween is already nested, started or finished", what);
        return false;
    }
    // An endless child would have no finite length to add to _duration.
    if (tween->_loops < 0) {
        SequenceLog.Warning("Sequence.{}: an infinitely looping tween plays once inside a sequence",
                            what);
        tween->_loops = 1;
    }
    return true;
}

void Sequence::AddTween(double start, const std::shared_ptr<Tween>& tween) {
    tween->_parent = this;
    _items.push_back({start, tween, {}});
    _lastStart = start;
    // An item inside the timeline does not lengthen it: with a duration of 3, a 1-second tween
    // inserted at 1 leaves 3.
    _duration = std::max(_duration, start + tween->FullSeconds());
}

Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
    if (Adopt(tween, "Append")) {
        // After tweens of 2 and 1 seconds, the second starts at 2 and the duration is 3. A Join
        // would then also start at 2.
        AddTween(_duration, tween);
    }
    return *this;
}

Sequence& Sequence::Join(const std::shared_ptr<Tween>& tween) {
    if (Adopt(tween, "Join")) {
        AddTween(_lastStart, tween);
    }
    return *this;
}

Sequence& Sequence::Insert(float atSeconds, const std::shared_ptr<Tween>& tween) {
    if (Adopt(tween, "Insert")) {
        AddTween(std::max(0.0, static_cast<double>(atSeconds)), tween);
    }
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (CanChange("AppendInterval")) {
        // Taken before the duration grows, so a following Join runs alongside the interval.
        _lastStart = _duration;
        _duration += std::max(0.0, static_cast<double>(seconds));
    }
    return *this;
}

Sequence& Sequence::AppendCallback(Callback callback) {
    if (CanChange("AppendCallback")) {
        _items.push_back({_duration, nullptr, std::move(callback)});
        _lastStart = _duration;
    }
    return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, Callback callback) {
    if (CanChange("InsertCallback")) {
        const double at = std::max(0.0, static_cast<double>(atSeconds));
        _items.push_back({at, nullptr, std::move(callback)});
        _lastStart = at;
        // Stretches the timeline so that the playhead can reach the callback.
        _duration = std::max(_duration, at);
    }
    return *this;
}

void Sequence::RenderCycle(int64_t cycle, double from, double to, bool inclusive) {
    const double length = _duration;
    const bool reversed = IsReversedCycle(cycle);
    auto timeline = [&](double local) {
        if (length <= 0.0) {
            return 0.0;
        }
        // In a reversed cycle of length 4, local time 1 is position 3.
        const double playhead = reversed ? length - local : local;
        if (_ease == Ease::Linear) {
            return std::clamp(playhead, 0.0, length);  // no float round trip for the default
        }
        const float eased = Evaluate(_ease, static_cast<float>(playhead / length));
        // Back and elastic curves leave [0, 1]; the clamp keeps the playhead on the timeline.
        return std::clamp(length * static_cast<double>(eased), 0.0, length);
    };
    const double t0 = timeline(from);
    const double t1 = timeline(to);
    // The positions are compared after easing, so an overshooting ease can play backwards within a
    // forward cycle. Equal positions still play when inclusive, which lets a zero-length sequence
    // fire its callbacks.
    if (t1 > t0 || (t1 == t0 && inclusive && !reversed)) {
        PlayForward(t0, t1, inclusive && !reversed);
    } else if (t1 < t0) {
        PlayBackward(t0, t1);
    }
}

void Sequence::PlayForward(double from, double to, bool inclusive) {
    // Index walk: items cannot change once playing, but callbacks may kill the sequence.
    for (size_t i = 0; i < _items.size() && !_killed; ++i) {
        Item& item = _items[i];
        if (!item.tween) {
            // The start is excluded and the end included, so steps 0.9 to 1.0 and 1.0 to 1.1 fire
            // a callback at 1.0 once.
            const bool crossed =
                item.start > from + SequenceTimeEpsilon && item.start <= to + SequenceTimeEpsilon;
            const bool atStart = inclusive && std::abs(item.start - from) <= SequenceTimeEpsilon;
            if (crossed || atStart) {
                Invoke(item.callback, "Sequence callback");
            }
            continue;
        }
        const double local = to - item.start;
        // A child still ahead is left unstarted. One that has started is placed even when the
        // playhead is before it, which returns it to its beginning.
        if (local < -SequenceTimeEpsilon && !item.tween->_started) {
            continue;
        }
        item.tween->GotoElapsed(std::clamp(local, 0.0, item.tween->FullSeconds()));
    }
}

void Sequence::PlayBackward(double from, double to) {
    // Walks from last to first, undoing items in the opposite order to PlayForward.
    for (size_t i = _items.size(); i-- > 0 && !_killed;) {
        Item& item = _items[i];
        if (!item.tween) {
            // Here the end is included and the start excluded: going from 2 to 1 fires a callback
            // at 1, but not one at 2.
            if (item.start >= to - SequenceTimeEpsilon && item.start < from - SequenceTimeEpsilon) {
                Invoke(item.callback, "Sequence callback");
            }
            continue;
        }
        if (!item.tween->_started) {
            continue;
        }
        item.tween->GotoElapsed(std::max(0.0, to - item.start));
    }
}

// Goes last to first, so if several children write the same target, the earliest one's start value
// is the one that remains.
void Sequence::RewindChildren() {
    for (size_t i = _items.size(); i-- > 0;) {
        if (_items[i].tween) {
            _items[i].tween->Rewind();
        }
    }
}

void Sequence::OnKilled() {
    for (auto& item : _items) {
        if (item.tween) {
            item.tween->KillSilently();
        }
    }
}

void Sequence::ApplyStart() {
    RewindChildren();
}

void Sequence::BeginCycle(int64_t /*cycle*/) {
    // Other loop types leave the children where the previous cycle put them.
    if (GetLoopType() == LoopType::Restart) {
        RewindChildren();
    }
}

}  // namespace engine
