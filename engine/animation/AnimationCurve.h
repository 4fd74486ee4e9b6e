#pragma once
// A value over time, given by keys: linear between neighbouring keys, or holding each key's value
// until the next (Constant, as active flags want). Before the first key the first value holds,
// after the last the last. Keys are sorted by time; two keys at one time make a jump there (the
// later key holds from that time on).

#include <vector>

namespace engine {

enum class CurveInterpolation { Linear, Constant };

struct CurveKey {
    float Time = 0.0f;  // seconds
    float Value = 0.0f;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Sorts the keys by time (stable, so keys at one time keep their order).
    explicit AnimationCurve(std::vector<CurveKey> keys,
                            CurveInterpolation interpolation = CurveInterpolation::Linear);

    [[nodiscard]] float Evaluate(float time) const;
    [[nodiscard]] const std::vector<CurveKey>& Keys() const { return _keys; }
    [[nodiscard]] CurveInterpolation Interpolation() const { return _interpolation; }
    // The time of the last key; 0 without keys.
    [[nodiscard]] float Duration() const;

private:
    std::vector<CurveKey> _keys;
    CurveInterpolation _interpolation = CurveInterpolation::Linear;
};

}  // namespace engine
