/*
 * Queues scripted touch, mouse and text input in two lists, which TakeEvents and TakeTextEvents
 * hand over and leave empty. The last position of each touch and of the mouse is remembered as
 * calls come in, so lifts, cancels and button events need none from the caller. Events are queued
 * as given, without a check that the touch is down.
 */
#include "engine/input/ScriptedTouches.h"

#include <utility>

namespace engine {

void ScriptedTouches::BeginTouch(int touchId, Vector2 position) {
    _touchPositions[touchId] = position;
    _events.push_back({touchId, TouchAction::Down, position, false});
}

void ScriptedTouches::MoveTouch(int touchId, Vector2 position) {
    _touchPositions[touchId] = position;
    _events.push_back({touchId, TouchAction::Move, position, false});
}

void ScriptedTouches::EndTouch(int touchId) {
    _events.push_back({touchId, TouchAction::Up, _touchPositions[touchId], false});
}

void ScriptedTouches::CancelTouch(int touchId) {
    _events.push_back({touchId, TouchAction::Cancel, _touchPositions[touchId], false});
}

void ScriptedTouches::MoveMouse(Vector2 position) {
    // Stored with the button up too: a move to (10, 20) followed by PressMouse gives a Down at
    // (10, 20).
    _mousePosition = position;
    _events.push_back({MouseFingerId, TouchAction::Move, position, true});
}

void ScriptedTouches::PressMouse() {
    _events.push_back({MouseFingerId, TouchAction::Down, _mousePosition, true});
}

void ScriptedTouches::ReleaseMouse() {
    _events.push_back({MouseFingerId, TouchAction::Up, _mousePosition, true});
}

void ScriptedTouches::TypeText(std::string text) {
    _text.push_back({TextAction::Insert, std::move(text)});
}

void ScriptedTouches::PressBackspace() {
    _text.push_back({TextAction::Backspace, {}});
}

void ScriptedTouches::PressSubmit() {
    _text.push_back({TextAction::Submit, {}});
}

std::vector<TextEvent> ScriptedTouches::TakeTextEvents() {
    // The exchange leaves an empty list behind, so each event is handed over once.
    return std::exchange(_text, {});
}

std::vector<TouchEvent> ScriptedTouches::TakeEvents() {
    return std::exchange(_events, {});
}

}  // namespace engine
