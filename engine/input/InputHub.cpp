/*
 * Turns a source's stream of touch events into one stable list of fingers per frame. Update ages
 * the previous snapshot, gathers events held back earlier followed by the new ones, and applies
 * them in order. A finger may begin or end only once per frame: after either, its id is settled
 * and its later events wait for the next frame, so even a tap that arrives whole is seen as Began
 * and then Ended. Deltas and the Moved phase are worked out last, from the net movement.
 */
#include "engine/input/InputHub.h"

#include "engine/base/Time.h"
#include "engine/base/log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace engine {

namespace {

const Logger HubLog("InputHub");

bool IsFinite(Vector2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

const char* ActionName(TouchAction action) {
    switch (action) {
        case TouchAction::Down:
            return "touch-down";
        case TouchAction::Move:
            return "move";
        case TouchAction::Up:
            return "lift";
        case TouchAction::Cancel:
            return "cancel";
    }
    return "event";
}

}  // namespace

std::string_view ToString(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began:
            return "Began";
        case TouchPhase::Moved:
            return "Moved";
        case TouchPhase::Stationary:
            return "Stationary";
        case TouchPhase::Ended:
            return "Ended";
        case TouchPhase::Canceled:
            return "Canceled";
    }
    return "?";
}

InputHub::InputHub(FrameLoop& loop, ITouchSource* source) : _loop(loop), _source(source) {
    _handler = _loop.Add(
        FramePhase::Input, [this] { Update(); }, PhaseOrder);
    _current.Enter(this);
}

InputHub::~InputHub() {
    _loop.Remove(_handler);
    _current.Leave();
}

InputHub* InputHub::Current() {
    return CurrentInstance<InputHub>::Get();
}

void InputHub::SetSource(ITouchSource* source) {
    _source = source;
}

void InputHub::SetUiProbe(const void* owner, UiProbe probe) {
    _probeOwner = owner;
    _probe = std::move(probe);
}

// Only the latest owner can clear the probe. If a new owner has already installed its own, the old
// owner's clean-up leaves it in place.
void InputHub::ClearUiProbe(const void* owner) {
    if (_probeOwner == owner) {
        _probeOwner = nullptr;
        _probe = {};
    }
}

void InputHub::Update() {
    _snapshotFrame = Time::FrameCount();
    // Ended and canceled fingers stay in the list for one full snapshot so that readers can see
    // them, and go only now.
    std::erase_if(_fingers, [](const Finger& f) { return !f.IsDown(); });
    for (Finger& finger : _fingers) {
        finger.PreviousPosition = finger.Position;
        finger.Delta = Vector2::Zero();
        finger.Phase = TouchPhase::Stationary;
    }
    _settled.clear();

    // Held-back events go ahead of fresh ones, which keeps each finger's events in order. For
    // Down, Move, Up in one batch, the first frame applies Down and defers the rest; the next
    // applies Move and Up, ending the finger with the whole movement in its Delta.
    std::vector<TouchEvent> events = std::exchange(_deferred, {});
    _text.clear();
    if (_source != nullptr) {
        std::vector<TouchEvent> fresh = _source->TakeEvents();
        events.insert(events.end(), fresh.begin(), fresh.end());
        _text = _source->TakeTextEvents();
    }
    for (const TouchEvent& event : events) {
        if (_settled.contains(event.Id)) {
            _deferred.push_back(event);
            continue;
        }
        Apply(event);
    }

    for (Finger& finger : _fingers) {
        if (finger.Phase == TouchPhase::Began) {
            continue;
        }
        finger.Delta = finger.Position - finger.PreviousPosition;
        // Ended and canceled fingers get a Delta too but keep their phase. Several moves in one
        // frame that return to the starting point leave the finger Stationary.
        if (finger.Phase == TouchPhase::Stationary && finger.Delta != Vector2::Zero()) {
            finger.Phase = TouchPhase::Moved;
        }
    }
}

void InputHub::Apply(const TouchEvent& event) {
    if (!IsFinite(event.Position)) {
        HubLog.Warning("A {} of finger {} with a position that is not a number was dropped",
                       ActionName(event.Action), event.Id);
        return;
    }
    if (event.IsMouse) {
        // Updated before the finger lookup, so hovering moves the pointer position although no
        // finger is down.
        _mousePosition = event.Position;
    }
    Finger* finger = FindDown(event.Id);
    switch (event.Action) {
        case TouchAction::Down:
            if (finger != nullptr) {
                HubLog.Warning(
                    "Finger {} touched down again without a lift; its first touch is "
                    "canceled",
                    event.Id);
                // The first touch ends where it last was, not at the new point. The new touch-down
                // is deferred, and begins in the next frame once the canceled finger has been
                // removed, so an id never appears twice in one snapshot.
                finger->Phase = TouchPhase::Canceled;
                _settled.insert(event.Id);
                _deferred.push_back(event);
                return;
            }
            Begin(event);
            return;
        case TouchAction::Move:
            if (finger != nullptr) {
                finger->Position = event.Position;
            } else if (!event.IsMouse) {
                HubLog.Warning("A move of finger {}, which is not down, was dropped", event.Id);
            }
            return;
        case TouchAction::Up:
        case TouchAction::Cancel:
            if (finger == nullptr) {
                HubLog.Warning("A {} of finger {}, which is not down, was dropped",
                               ActionName(event.Action), event.Id);
                return;
            }
            // The lift's own position is taken, so movement that arrives only with the lift still
            // shows up in Delta.
            finger->Position = event.Position;
            finger->Phase =
                event.Action == TouchAction::Up ? TouchPhase::Ended : TouchPhase::Canceled;
            _settled.insert(event.Id);
            return;
    }
}

void InputHub::Begin(const TouchEvent& event) {
    Finger finger;
    finger.Id = event.Id;
    finger.Phase = TouchPhase::Began;
    finger.Position = event.Position;
    finger.PreviousPosition = event.Position;
    finger.StartPosition = event.Position;
    finger.IsMouse = event.IsMouse;
    finger.BeganFrame = Time::FrameCount();
    finger.BeganTime = Time::GetTime();
    // The probe is asked once, at touch-down, and the answer stays with the finger even if it
    // later slides on or off the UI. If the probe is unset or throws a standard exception, the
    // touch counts as one on the scene.
    if (_probe) {
        try {
            finger.StartedOverUi = _probe(event.Position);
        } catch (const std::exception& error) {
            HubLog.Error("The UI probe failed for finger {}: {}", event.Id, error.what());
        }
    }
    _fingers.push_back(finger);
    // Settling the id keeps the Began phase visible for this frame, since a lift in the same batch
    // would overwrite it.
    _settled.insert(event.Id);
}

Finger* InputHub::FindDown(int id) {
    for (Finger& finger : _fingers) {
        if (finger.Id == id && finger.IsDown()) {
            return &finger;
        }
    }
    return nullptr;
}

// Unlike FindDown, this also finds a finger that ended or was canceled this frame. The pointer
// leads into the finger list, so it must not be kept past the next Update, which erases and adds
// entries.
const Finger* InputHub::FindFinger(int id) const {
    for (const Finger& finger : _fingers) {
        if (finger.Id == id) {
            return &finger;
        }
    }
    return nullptr;
}

std::vector<Finger> InputHub::DownFingers(bool ignoreStartedOverUi) const {
    std::vector<Finger> down;
    for (const Finger& finger : _fingers) {
        // Fingers are copied out, so the result stays valid when the hub's list changes.
        if (finger.IsDown() && !(ignoreStartedOverUi && finger.StartedOverUi)) {
            down.push_back(finger);
        }
    }
    return down;
}

}  // namespace engine
