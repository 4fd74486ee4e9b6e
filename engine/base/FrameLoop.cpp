/*
 * Runs registered handlers phase by phase, once for each RunFrame call, after moving the shared
 * static Time values forward. Add keeps each phase's list sorted, and RunPhase walks a snapshot of
 * ids taken from it. Remove only blanks an entry while a frame runs and leaves the erasing to the
 * end of RunFrame. Constructing a loop resets Time, so game time and the frame count restart from
 * zero.
 */
#include "engine/base/FrameLoop.h"

#include "engine/base/Time.h"

#include <algorithm>
#include <cassert>
#include <chrono>

namespace engine {

namespace {
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

FrameLoop::FrameLoop(Clock realClock) : _realClock(std::move(realClock)) {
    if (!_realClock) {
        _realClock = SteadySeconds;
    }
    _realStart = _realClock();
    _current.Enter(this);
    Time::_deltaTime = 0.0f;
    Time::_time = 0.0;
    Time::_realtime = 0.0;
    Time::_frameCount = 0;
}

FrameLoop::~FrameLoop() {
    _current.Leave();
}

FrameLoop* FrameLoop::Current() {
    return CurrentInstance<FrameLoop>::Get();
}

FrameLoop::HandlerId FrameLoop::Add(FramePhase phase, Handler handler, int order) {
    // Ids count up from 1, so 0 stays free as the invalid id and the id can double as the
    // registration sequence.
    HandlerId id{_nextId++};
    auto& list = _phases[static_cast<int>(phase)];
    Entry entry{id, order, id.value, std::move(handler)};
    // With orders 0, 0, 5 in the list, a new handler of order 0 lands between the second 0 and the
    // 5.
    auto at = std::upper_bound(list.begin(), list.end(), entry, [](const Entry& a, const Entry& b) {
        return a.order < b.order || (a.order == b.order && a.sequence < b.sequence);
    });
    list.insert(at, std::move(entry));
    return id;
}

void FrameLoop::Remove(HandlerId id) {
    for (auto& list : _phases) {
        for (auto& entry : list) {
            if (entry.id == id) {
                entry.handler = nullptr;  // swept after the phase, so a running walk stays valid
            }
        }
        if (!_inFrame) {
            std::erase_if(list, [](const Entry& e) { return !e.handler; });
        }
    }
}

double FrameLoop::RealTime() const {
    return _realClock() - _realStart;
}

void FrameLoop::RunFrame(double deltaSeconds) {
    assert(!_inFrame && "RunFrame is not re-entrant");
    Time::_deltaTime = static_cast<float>(deltaSeconds);
    Time::_time += deltaSeconds;
    Time::_realtime = RealTime();
    Time::_frameCount += 1;

    _inFrame = true;
    for (int p = 0; p < FramePhaseCount; ++p) {
        RunPhase(static_cast<FramePhase>(p));
    }
    _inFrame = false;
    for (auto& list : _phases) {
        std::erase_if(list, [](const Entry& e) { return !e.handler; });
    }
}

void FrameLoop::RunPhase(FramePhase phase) {
    _phase = phase;
    auto& list = _phases[static_cast<int>(phase)];
    // Index walk: handlers added during the phase are inserted but not run until the next one.
    std::vector<HandlerId> ids;
    // The snapshot is taken as the phase starts, so a handler that Update adds to Render still
    // runs in this frame.
    ids.reserve(list.size());
    for (const auto& entry : list) {
        ids.push_back(entry.id);
    }
    for (HandlerId id : ids) {
        // Each id is looked up again because an earlier handler may have grown the vector or
        // blanked this entry.
        auto it =
            std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; });
        if (it != list.end() && it->handler) {
            Handler handler = it->handler;  // copy: the handler may remove itself
            handler();
        }
    }
}

}  // namespace engine
