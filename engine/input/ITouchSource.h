#pragma once
// Where the input hub's touches and typed text come from: the scripted touches of tests and the
// desktop runner, a desktop window's mouse and keys, a phone's touch screen and keyboard through
// the host bridge.
//
// What the hub may assume of a source:
//   - TakeEvents and TakeTextEvents are called on the main thread, once per frame in the Input
//     phase; each returns its events since its previous call, in the order they happened, and
//     forgets them. A source without a keyboard keeps the default (no text). A source fed
//     from another thread (a phone's UI thread) queues under its own lock; it never calls into
//     the hub.
//   - Nothing else: events that do not fit the fingers' state (a move of a finger that is not
//     down, a second touch-down of the same id, a position that is not a finite number) may
//     arrive, and the hub deals with them (see InputHub).

#include "engine/input/Finger.h"

#include <vector>

namespace engine {

class ITouchSource {
public:
    virtual ~ITouchSource() = default;
    [[nodiscard]] virtual std::vector<TouchEvent> TakeEvents() = 0;
    [[nodiscard]] virtual std::vector<TextEvent> TakeTextEvents() { return {}; }
};

}  // namespace engine
