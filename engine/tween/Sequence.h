#pragma once
// A timeline of tweens and callbacks played as one tween. Build it before it starts (the
// manager's CreateSequence, then Append / Join / Insert ...); once it has started, changes are
// refused with an error. Tweens added to it leave the manager's own list: the sequence plays,
// pauses and kills them. A nested tween keeps its own delay, ease and (finite) loops.
//
// Placement:
//   Append(t)              at the current end of the timeline
//   Join(t)                at the start of the tween, interval or callback added last
//   Insert(s, t)           at s seconds
//   AppendInterval(s)      lengthens the timeline by s seconds
//   AppendCallback(f)      a callback at the current end
//   InsertCallback(s, f)   a callback at s seconds
// A callback fires when the playhead reaches or crosses its time, in either direction (a yoyo
// loop playing backwards fires it again); at time 0 it fires as each forward loop begins.
// Restart loops rewind every nested tween to its start value before the next loop.
// The sequence's own ease (Linear unless set) warps the whole timeline.

#include "engine/tween/Tween.h"

#include <memory>
#include <vector>

namespace engine {

class Sequence final : public Tween {
public:
    Sequence(TweenKey, Ease ease);

    Sequence& Append(const std::shared_ptr<Tween>& tween);
    Sequence& Join(const std::shared_ptr<Tween>& tween);
    Sequence& Insert(float atSeconds, const std::shared_ptr<Tween>& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(Callback callback);
    Sequence& InsertCallback(float atSeconds, Callback callback);

    [[nodiscard]] size_t ItemCount() const { return _items.size(); }

protected:
    void RenderCycle(int64_t cycle, double from, double to, bool inclusive) override;
    void ApplyStart() override;
    void BeginCycle(int64_t cycle) override;
    void OnKilled() override;

private:
    struct Item {
        double start = 0.0;
        std::shared_ptr<Tween> tween;  // null for a callback
        Callback callback;
    };

    [[nodiscard]] bool CanChange(const char* what) const;
    bool Adopt(const std::shared_ptr<Tween>& tween, const char* what);
    void AddTween(double start, const std::shared_ptr<Tween>& tween);
    void PlayForward(double from, double to, bool inclusive);
    void PlayBackward(double from, double to);
    void RewindChildren();

    std::vector<Item> _items;
    double _lastStart = 0.0;
};

}  // namespace engine
