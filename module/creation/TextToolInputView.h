#pragma once
// Where the user types a text to place: the submit button shows only while the text holds more
// than white space; submitting refuses a text containing a filtered word (in any letter case,
// anywhere in it) with the "InvalidTextInputPopup", and otherwise places the text as typed where
// the camera looks, opening the text tool ("ShowTextToolView"); outside the creation zone nothing
// happens and the view stays. Each show starts empty with the input focused. A scene component on
// the creation canvas; main thread.

#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/ui/BaseUIView.h"

#include <string>
#include <vector>

namespace engine {
class Button;
class CanvasGroup;
class InputField;
class Popup;
}  // namespace engine

namespace trelk {

class CreationToolsManager;

class TextToolInputView final : public BaseUIView, public engine::IInjectable {
public:
    static constexpr float SubmitFadeSeconds = 0.25f;

    std::vector<std::string> textFilters{"fuck", "shit", "pussy", "cunt", "penis"};  // NOLINT(readability-identifier-naming)

    // The field, and the submit button's group (the button is found on it).
    void SetElements(engine::InputField* textInputField, engine::CanvasGroup* nextButtonCanvasGroup);
    void Inject(engine::Resolver& resolver) override;
    // The popup shown for a refused text; it joins the scene's popup database at Start.
    void SetInvalidTextPopup(engine::Popup* popup) { _invalidTextPopup = popup; }

    // What the submit button does.
    void Submit();
    // Whether the text contains a filtered word (lower-cased, trimmed, by substring).
    [[nodiscard]] bool IsFiltered(const std::string& text) const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;

private:
    void OnShowStarted();
    void OnTextChanged(const std::string& text);

    engine::Handle<engine::InputField> textInputField;         // NOLINT(readability-identifier-naming)
    engine::Handle<engine::CanvasGroup> nextButtonCanvasGroup;  // NOLINT(readability-identifier-naming)
    CreationToolsManager* creationToolsManager = nullptr;       // NOLINT(readability-identifier-naming)
    engine::Handle<engine::Popup> _invalidTextPopup;
    engine::Connection _onShowStarted;
    engine::Connection _onShowFinished;
    engine::Connection _onTextChanged;
    engine::Connection _onSubmitClick;
};

}  // namespace trelk
