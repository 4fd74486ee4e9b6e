/*
 * Collects mouse and touch calls into one sample per pointer id, and hands out copies when
 * ReadPointers is called. The press and release flags build up between reads, and each read clears
 * them after copying.
 */
#include "engine/ui/PointerInput.h"

#include "engine/ui/EventData.h"

namespace engine {

namespace {
PointerSample& Mouse(std::map<int, PointerSample>& pointers) {
    // try_emplace leaves an existing entry untouched, so the mouse keeps its position and button
    // state between calls.
    auto [it, inserted] = pointers.try_emplace(MousePointerId);
    if (inserted) {
        it->second.pointerId = MousePointerId;
    }
    return it->second;
}
}  // namespace

void PointerInput::MoveMouse(Vector2 position) {
    Mouse(_pointers).position = position;
}

void PointerInput::PressMouse() {
    PointerSample& mouse = Mouse(_pointers);
    // Repeated presses while the button is held do not set the per-frame flag again.
    if (!mouse.pressed) {
        mouse.pressed = true;
        mouse.pressedThisFrame = true;
    }
}

void PointerInput::ReleaseMouse() {
    PointerSample& mouse = Mouse(_pointers);
    if (mouse.pressed) {
        mouse.pressed = false;
        mouse.releasedThisFrame = true;
    }
}

void PointerInput::BeginTouch(int touchId, Vector2 position) {
    PointerSample& touch = _pointers[touchId];
    touch.pointerId = touchId;
    touch.isTouch = true;
    touch.position = position;
    touch.pressed = true;
    touch.pressedThisFrame = true;
    touch.ended = false;
}

void PointerInput::MoveTouch(int touchId, Vector2 position) {
    auto it = _pointers.find(touchId);
    if (it != _pointers.end() && !it->second.ended) {
        it->second.position = position;
    }
}

void PointerInput::EndTouch(int touchId) {
    auto it = _pointers.find(touchId);
    // The entry stays in the map, marked as ended, so the next read can still report the release;
    // moves after this point are ignored.
    if (it != _pointers.end() && !it->second.ended) {
        it->second.pressed = false;
        it->second.releasedThisFrame = true;
        it->second.ended = true;
    }
}

std::vector<PointerSample> PointerInput::ReadPointers() {
    std::vector<PointerSample> samples;
    for (auto it = _pointers.begin(); it != _pointers.end();) {
        // The copy must come before the flags are cleared or the entry erased, or the caller would
        // miss the press or release.
        samples.push_back(it->second);
        if (it->second.ended) {
            // erase returns the next entry, so the loop must not advance the iterator again.
            it = _pointers.erase(it);
            continue;
        }
        it->second.pressedThisFrame = false;
        it->second.releasedThisFrame = false;
        ++it;
    }
    return samples;
}

}  // namespace engine
