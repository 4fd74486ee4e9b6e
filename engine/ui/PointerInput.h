#pragma once
// Where the event system reads pointers from, once per frame. `PointerInput` is the source the
// desktop runner and the tests drive by hand; a touch layer can implement IPointerSource too.
//
// A mouse pointer exists from its first move or press and stays; a touch exists from its begin to
// its end. Presses and releases are remembered until the next read, so a tap that begins and ends
// between two frames still gives a press and a release.

#include "engine/base/math.h"

#include <map>
#include <vector>

namespace engine {

struct PointerSample {
    int pointerId = 0;
    Vector2 position;  // screen pixels, origin bottom-left
    bool pressed = false;
    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
    bool isTouch = false;
    bool ended = false;  // a touch that ended: the event system forgets it after this frame
};

class IPointerSource {
public:
    virtual ~IPointerSource() = default;
    // The pointers for this frame; clears the per-frame flags.
    [[nodiscard]] virtual std::vector<PointerSample> ReadPointers() = 0;
};

class PointerInput final : public IPointerSource {
public:
    void MoveMouse(Vector2 position);
    void PressMouse();
    void ReleaseMouse();
    // Touch ids are 0 or more (the mouse is -1).
    void BeginTouch(int touchId, Vector2 position);
    void MoveTouch(int touchId, Vector2 position);
    void EndTouch(int touchId);

    [[nodiscard]] std::vector<PointerSample> ReadPointers() override;

private:
    std::map<int, PointerSample> _pointers;
};

}  // namespace engine
