#pragma once
// A single editable text. It takes typed text only while focused: a press on it (when
// interactable) selects and focuses it, as does ActivateInputField; selecting something else,
// Submit or DeactivateInputField ends the edit. Text is typed at the end (there is no caret
// movement); the character limit counts code points.
//
// Events: onValueChanged after every change of the text (not for SetTextWithoutNotify), onSubmit
// when the user submits (Submit, or a newline typed into a single-line field), onEndEdit when the
// field loses the focus for any reason (after onSubmit when submitting). Each carries the text.
//
// The optional text component shows the text; the optional placeholder is enabled exactly while
// the text is empty.

#include "engine/scene/Handle.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

#include <string>
#include <string_view>

namespace engine {

enum class LineType { SingleLine, MultiLineNewline };

class InputField final : public Selectable, public IPointerClickHandler {
public:
    UiEvent<const std::string&> onValueChanged;
    UiEvent<const std::string&> onSubmit;
    UiEvent<const std::string&> onEndEdit;

    [[nodiscard]] const std::string& GetText() const { return _text; }
    // Cut to the character limit; raises onValueChanged when the text changes.
    void SetText(std::string text);
    void SetTextWithoutNotify(std::string text);

    // 0: no limit.
    [[nodiscard]] int CharacterLimit() const { return _characterLimit; }
    void SetCharacterLimit(int limit);
    [[nodiscard]] LineType GetLineType() const { return _lineType; }
    void SetLineType(LineType type) { _lineType = type; }

    [[nodiscard]] Text* TextComponent() const { return _textComponent.Get(); }
    void SetTextComponent(Text* text);
    [[nodiscard]] Graphic* Placeholder() const { return _placeholder.Get(); }
    void SetPlaceholder(Graphic* placeholder);

    [[nodiscard]] bool IsFocused() const { return _focused; }
    // Focuses the field (selecting it in the event system) when it is interactable.
    void ActivateInputField();
    // Ends the edit: onEndEdit fires when it was focused.
    void DeactivateInputField();

    // Typing, while focused: appends as much as the limit allows (control characters are
    // dropped; a newline submits a single-line field).
    void InsertText(std::string_view typed);
    void Backspace();
    void Submit();

    void OnPointerClick(PointerEventData& data) override;
    void OnSelect() override;
    void OnDeselect() override;

protected:
    void OnDisable() override;

private:
    void Apply(std::string text, bool notify);
    void ShowText();

    std::string _text;
    int _characterLimit = 0;
    LineType _lineType = LineType::SingleLine;
    bool _focused = false;
    Handle<Text> _textComponent;
    Handle<Graphic> _placeholder;
};

}  // namespace engine
