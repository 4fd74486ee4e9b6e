/*
 * Keeps keys sorted by time and finds a value by binary search for the segment around the asked
 * time.
 */
#include "engine/animation/AnimationCurve.h"

#include <algorithm>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<CurveKey> keys, CurveInterpolation interpolation)
    : _keys(std::move(keys)), _interpolation(interpolation) {
    std::stable_sort(_keys.begin(), _keys.end(),
                     [](const CurveKey& a, const CurveKey& b) { return a.Time < b.Time; });
}

float AnimationCurve::Duration() const {
    return _keys.empty() ? 0.0f : _keys.back().Time;
}

float AnimationCurve::Evaluate(float time) const {
    if (_keys.empty()) {
        return 0.0f;
    }
    // The first key later than `time`: the segment ends there.
    auto next = std::upper_bound(_keys.begin(), _keys.end(), time,
                                 [](float t, const CurveKey& key) { return t < key.Time; });
    if (next == _keys.begin()) {
        return _keys.front().Value;
    }
    if (next == _keys.end()) {
        return _keys.back().Value;
    }
    const CurveKey& from = *(next - 1);
    if (_interpolation == CurveInterpolation::Constant) {
        return from.Value;
    }
    // Never zero: next is strictly later than time and from is not, even where keys share a time.
    // With keys (1, 10) and (3, 20), time 1.5 gives t = 0.5 / 2 = 0.25 and the value 12.5.
    const float span = next->Time - from.Time;
    const float t = (time - from.Time) / span;
    return from.Value + (next->Value - from.Value) * t;
}

}  // namespace engine
