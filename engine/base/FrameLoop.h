#pragma once
// The frame protocol. One frame runs its phases in this order:
//   Input        input events and the main-thread queue
//   Update       components' Update and services' Tick
//   Coroutines   resumptions of tasks waiting for the next frame, a delay or a condition
//   Tweens       tweens and sequences
//   LateUpdate   components' LateUpdate
//   Render       cameras draw
//   EndOfFrame   end-of-frame continuations (captures, read-backs)
//   Destroy      objects destroyed during the frame are removed
// Subsystems register handlers for their phase; the loop knows nothing of what they do.
// Handlers of one phase run in ascending `order`, then in registration order.
// Handlers added or removed while a frame runs take effect from the next phase run.
// The loop also carries the application's lifecycle moments (pause, low memory, quit), which
// whoever drives it raises between frames or in the Input phase (ApplicationLifecycle.h).

#include "engine/base/ApplicationLifecycle.h"
#include "engine/base/CurrentInstance.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

enum class FramePhase : int {
    Input,
    Update,
    Coroutines,
    Tweens,
    LateUpdate,
    Render,
    EndOfFrame,
    Destroy,
};
inline constexpr int FramePhaseCount = 8;

class FrameLoop {
public:
    using Handler = std::function<void()>;
    using Clock = std::function<double()>;  // seconds, monotonic

    struct HandlerId {
        uint64_t value = 0;
        [[nodiscard]] bool IsValid() const { return value != 0; }
        friend bool operator==(HandlerId, HandlerId) = default;
    };

    // `realClock` gives real time; when empty the loop reads the steady clock.
    explicit FrameLoop(Clock realClock = {});
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    HandlerId Add(FramePhase phase, Handler handler, int order = 0);
    void Remove(HandlerId id);

    // Advances game time by `deltaSeconds` and runs one frame.
    void RunFrame(double deltaSeconds);

    [[nodiscard]] bool InFrame() const { return _inFrame; }
    [[nodiscard]] FramePhase CurrentPhase() const { return _phase; }
    [[nodiscard]] double RealTime() const;

    // The application's lifecycle moments, for as long as the loop lives. Main thread.
    [[nodiscard]] ApplicationLifecycle& Lifecycle() { return _lifecycle; }

    // The loop that was created last and is still alive (the process has one at a time).
    [[nodiscard]] static FrameLoop* Current();

private:
    struct Entry {
        HandlerId id;
        int order;
        uint64_t sequence;
        Handler handler;
    };
    void RunPhase(FramePhase phase);

    Clock _realClock;
    double _realStart = 0.0;
    std::vector<Entry> _phases[FramePhaseCount];
    uint64_t _nextId = 1;
    bool _inFrame = false;
    FramePhase _phase = FramePhase::Input;
    ApplicationLifecycle _lifecycle;
    CurrentInstance<FrameLoop> _current;
};

}  // namespace engine
