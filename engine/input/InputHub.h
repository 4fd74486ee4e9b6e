#pragma once
// The frame's fingers, read by everyone who needs touches: the UI event system, the gesture
// layer, AR taps. Once per frame, in the frame loop's Input phase (after the main-thread queue,
// before the event system), it takes the touch source's events and builds one snapshot; every
// reader of that frame sees the same snapshot, however many there are and in whatever order they
// read. Nothing a reader does consumes or clears it.
//
// Snapshot rules:
//   - A finger appears with phase Began in the frame its touch-down arrives, is Moved or
//     Stationary while down, and is Ended (or Canceled) in the frame its lift arrives; it is gone
//     from the snapshot after that frame.
//   - A finger changes its begin or end state at most once a frame: events that come after its
//     Began or Ended in the same frame wait for the next frame. So a touch that begins and ends
//     between two frames is Began in one frame and Ended in the next, for every reader.
//   - Several moves between two frames give one Moved with the last position; Delta is the
//     movement since the previous snapshot.
//   - StartedOverUi comes from the UI probe (the event system installs it) at the touch-down
//     point, as the UI stands when the snapshot is built.
//   - Events that do not fit are dropped with a warning: a move, lift or cancel of a finger that
//     is not down, a position that is not finite. A second touch-down of a finger that is down
//     means its lift was lost: the old finger is Canceled in this frame and the new one begins in
//     the next.
// The mouse hovers (MousePosition) and, while its button is down, is the finger MouseFingerId.
// Typed text: the source's text events of the frame, in order (TextEvents); the UI event system
// hands them to the focused input field.
//
// Readers hold no pointer into the snapshot across frames. Main thread. One per frame loop;
// `Current()` is the hub created last and still alive.

#include "engine/base/CurrentInstance.h"
#include "engine/base/FrameLoop.h"
#include "engine/input/Finger.h"
#include "engine/input/ITouchSource.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace engine {

class InputHub {
public:
    // Within the Input phase: after the main-thread queue (order 0), before the event system.
    static constexpr int PhaseOrder = 50;
    // Whether a screen point lies over a UI element that takes pointer hits.
    using UiProbe = std::function<bool(Vector2)>;

    // `source` may be null (no input until SetSource); it must outlive the hub or be replaced.
    InputHub(FrameLoop& loop, ITouchSource* source);
    ~InputHub();
    InputHub(const InputHub&) = delete;
    InputHub& operator=(const InputHub&) = delete;

    [[nodiscard]] static InputHub* Current();

    void SetSource(ITouchSource* source);
    // One probe at a time; `owner` identifies who installed it, so that only it removes it.
    void SetUiProbe(const void* owner, UiProbe probe);
    void ClearUiProbe(const void* owner);

    // Takes the source's events and builds this frame's snapshot (the Input phase calls it).
    void Update();

    // Every finger of this frame, those that ended or were canceled in it included, in the order
    // they began. Valid until the next Update.
    [[nodiscard]] const std::vector<Finger>& Fingers() const { return _fingers; }
    // The fingers that are down this frame, optionally without those that began over the UI.
    [[nodiscard]] std::vector<Finger> DownFingers(bool ignoreStartedOverUi = false) const;
    // Null when the finger is not in this frame's snapshot.
    [[nodiscard]] const Finger* FindFinger(int id) const;
    // Where the mouse is; empty until it first moved.
    [[nodiscard]] std::optional<Vector2> MousePosition() const { return _mousePosition; }
    // What was typed since the previous snapshot, in order. Valid until the next Update.
    [[nodiscard]] const std::vector<TextEvent>& TextEvents() const { return _text; }
    // Time::frameCount() of the last snapshot; 0 before the first.
    [[nodiscard]] int64_t SnapshotFrame() const { return _snapshotFrame; }

private:
    void Apply(const TouchEvent& event);
    void Begin(const TouchEvent& event);
    Finger* FindDown(int id);

    FrameLoop& _loop;
    FrameLoop::HandlerId _handler;
    ITouchSource* _source;
    const void* _probeOwner = nullptr;
    UiProbe _probe;
    std::vector<Finger> _fingers;
    std::vector<TextEvent> _text;
    // Events held for the next frame, and the fingers whose state is settled for this one.
    std::vector<TouchEvent> _deferred;
    std::set<int> _settled;
    std::optional<Vector2> _mousePosition;
    int64_t _snapshotFrame = 0;
    CurrentInstance<InputHub> _current;
};

}  // namespace engine
