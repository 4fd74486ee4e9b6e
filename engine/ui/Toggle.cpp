/*
 * Switches toggles on and off and keeps a group's toggles exclusive. Outside calls, clicks and the
 * group itself all change the state through Toggle::Set, which records it, lets an active group
 * react, updates the graphic and then raises the event. Set and NotifyToggleOn call each other
 * across toggles, so the order of steps inside Set matters.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/ToggleGroup.h"

#include <algorithm>

namespace engine {

void Toggle::SetIsOn(bool value) {
    Set(value, true);
}

void Toggle::SetIsOnWithoutNotify(bool value) {
    Set(value, false);
}

void Toggle::Set(bool value, bool notify) {
    if (value == _isOn) {
        return;
    }
    _isOn = value;
    // The new state is already stored when the group is asked. Switching off the last on toggle
    // therefore finds none on, and _isOn goes back to true unless the group allows that; switching
    // one on lets the others find it on and go off.
    if (ToggleGroup* owner = _group.Get(); owner != nullptr && owner->IsActiveAndEnabled()) {
        if (_isOn || (!owner->AnyTogglesOn() && !owner->AllowSwitchOff())) {
            _isOn = true;
            owner->NotifyToggleOn(*this, notify);
        }
    }
    ShowState();
    // A refused switch-off leaves _isOn different from value and raises nothing.
    if (notify && _isOn == value) {
        onValueChanged.Raise(_isOn);
    }
}

void Toggle::ShowState() {
    if (Graphic* check = _graphic.Get()) {
        check->SetEnabled(_isOn);
    }
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* previous = _group.Get()) {
        previous->Unregister(*this);
    }
    _group = Handle<ToggleGroup>(group);
    if (group != nullptr) {
        // Registered before the others are told, because their Set(false) searches the group for a
        // toggle that is on.
        group->Register(*this);
        if (_isOn) {
            group->NotifyToggleOn(*this, false);
        }
    }
}

void Toggle::SetGraphic(Graphic* graphic) {
    _graphic = Handle<Graphic>(graphic);
    ShowState();
}

void Toggle::OnPointerClick(PointerEventData& /*data*/) {
    if (!IsInteractable()) {
        return;
    }
    SetIsOn(!_isOn);
}

void Toggle::OnDestroy() {
    if (ToggleGroup* owner = _group.Get()) {
        owner->Unregister(*this);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(_toggles.begin(), _toggles.end(),
                       [](const Handle<Toggle>& t) { return t && t->IsOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (const auto& toggle : _toggles) {
        if (toggle && toggle->IsOn()) {
            on.push_back(toggle.Get());
        }
    }
    return on;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    const bool previous = _allowSwitchOff;
    // Lets the last on toggle go off, which Set would otherwise refuse.
    _allowSwitchOff = true;
    const auto toggles = _toggles;
    for (const auto& toggle : toggles) {
        if (toggle) {
            toggle->Set(false, notify);
        }
    }
    _allowSwitchOff = previous;
}

void ToggleGroup::Register(Toggle& toggle) {
    Handle<Toggle> handle(&toggle);
    if (std::find(_toggles.begin(), _toggles.end(), handle) == _toggles.end()) {
        _toggles.push_back(handle);
    }
}

void ToggleGroup::Unregister(Toggle& toggle) {
    std::erase(_toggles, Handle<Toggle>(&toggle));
    std::erase_if(_toggles, [](const Handle<Toggle>& t) { return !t; });
}

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
    // Iterates over a copy, since listeners run by Set may change the group's list.
    const auto toggles = _toggles;
    for (const auto& other : toggles) {
        if (other && other.Get() != &toggle) {
            other->Set(false, notify);
        }
    }
}

}  // namespace engine
