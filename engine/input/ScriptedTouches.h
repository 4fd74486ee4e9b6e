#pragma once
// Touches, a mouse and a keyboard driven by hand: the source of tests and of the desktop runner's
// scripts. Calls between two frames are handed to the hub in the next frame, in call order; a
// touch that begins and ends between two frames still reaches every reader as a touch-down in
// one frame and a lift in the next (the hub's rule). Main thread.

#include "engine/input/ITouchSource.h"

#include <map>
#include <vector>

namespace engine {

class ScriptedTouches final : public ITouchSource {
public:
    // Touch ids are 0 and up.
    void BeginTouch(int touchId, Vector2 position);
    void MoveTouch(int touchId, Vector2 position);
    void EndTouch(int touchId);
    void CancelTouch(int touchId);

    // Hovering, or dragging while the button is down.
    void MoveMouse(Vector2 position);
    void PressMouse();
    void ReleaseMouse();

    // Typing into whatever input field has the focus when the hub takes it.
    void TypeText(std::string text);
    void PressBackspace();
    void PressSubmit();

    [[nodiscard]] std::vector<TouchEvent> TakeEvents() override;
    [[nodiscard]] std::vector<TextEvent> TakeTextEvents() override;

private:
    std::vector<TouchEvent> _events;
    std::vector<TextEvent> _text;
    std::map<int, Vector2> _touchPositions;  // last position given per touch, for its lift
    Vector2 _mousePosition;
};

}  // namespace engine
