/*
 * Keeps one string and a focus flag, and reports edits through events. Text changes, whether
 * typed, set by code or cut by a new limit, go through Apply, which enforces the limit, updates
 * the visible components and then notifies. Focus ends in DeactivateInputField, reached from
 * Submit, deselection and disabling, so onEndEdit is raised from one place.
 */
#include "engine/ui/InputField.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

namespace engine {

void InputField::SetText(std::string text) {
    Apply(std::move(text), true);
}

void InputField::SetTextWithoutNotify(std::string text) {
    Apply(std::move(text), false);
}

void InputField::Apply(std::string text, bool notify) {
    if (_characterLimit > 0 && Utf8Length(text) > static_cast<size_t>(_characterLimit)) {
        text = Utf8Prefix(text, static_cast<size_t>(_characterLimit));
    }
    // Compared after the cut, so typing into a full field raises nothing.
    if (text == _text) {
        return;
    }
    _text = std::move(text);
    ShowText();
    if (notify) {
        onValueChanged.Raise(_text);
    }
}

void InputField::SetCharacterLimit(int limit) {
    _characterLimit = limit < 0 ? 0 : limit;
    // Shortens text that is now too long: a limit of 3 turns "hello" into "hel" and raises
    // onValueChanged.
    Apply(_text, true);
}

void InputField::SetTextComponent(Text* text) {
    _textComponent = Handle<Text>(text);
    ShowText();
}

void InputField::SetPlaceholder(Graphic* placeholder) {
    _placeholder = Handle<Graphic>(placeholder);
    ShowText();
}

void InputField::ShowText() {
    if (Text* shown = _textComponent.Get()) {
        shown->SetText(_text);
    }
    if (Graphic* hint = _placeholder.Get()) {
        hint->SetEnabled(_text.empty());
    }
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) {
        return;
    }
    EventSystem* events = EventSystem::Current();
    if (events != nullptr && events->CurrentSelectedGameObject() != &GetGameObject()) {
        events->SetSelectedGameObject(&GetGameObject());  // selection focuses the field
    }
    // Also covers a missing event system and a field that is already selected but no longer
    // focused.
    _focused = true;
}

void InputField::DeactivateInputField() {
    if (!_focused) {
        return;
    }
    // Cleared before the event, so a listener that ends the edit again does not raise onEndEdit
    // twice.
    _focused = false;
    onEndEdit.Raise(_text);
}

void InputField::InsertText(std::string_view typed) {
    if (!_focused) {
        return;
    }
    std::string next = _text;
    for (char c : typed) {
        if (c == '\n' || c == '\r') {
            if (_lineType == LineType::SingleLine) {
                // What came before the newline is kept and the rest dropped: "ab\ncd" adds "ab"
                // and submits.
                Apply(std::move(next), true);
                Submit();
                return;
            }
            next.push_back('\n');
            continue;
        }
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative and be dropped as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            continue;
        }
        next.push_back(c);
    }
    Apply(std::move(next), true);
}

void InputField::Backspace() {
    if (!_focused || _text.empty()) {
        return;
    }
    const size_t length = Utf8Length(_text);
    // Removes a whole code point, not one byte, so the text stays valid UTF-8.
    Apply(Utf8Prefix(_text, length - 1), true);
}

void InputField::Submit() {
    if (!_focused) {
        return;
    }
    onSubmit.Raise(_text);
    DeactivateInputField();
}

void InputField::OnPointerClick(PointerEventData& /*data*/) {
    if (IsInteractable() && !_focused) {
        ActivateInputField();
    }
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    if (IsInteractable()) {
        _focused = true;
    }
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    DeactivateInputField();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

}  // namespace engine
