/*
 * Wires an input field and a submit button into the creation flow through event subscriptions.
 * SetElements supplies both elements and may run before or after the component is enabled, because
 * it repeats the enable step when already active. From then on each text change fades the button,
 * and a click reaches Submit, which applies the word filter before asking the tools manager to
 * place anything. The elements are held by handles and looked up at each use, so a missing one
 * just skips its step.
 */
#include "module/creation/TextToolInputView.h"

#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/View.h"
#include "module/core/TrelkConstants.h"
#include "module/creation/CreationToolsManager.h"
#include "module/ui/UIUtils.h"
#include "module/ui/ViewShellPopups.h"

#include <algorithm>
#include <cctype>

namespace trelk {

namespace {

const engine::Logger TextToolInputViewLog("TextToolInputView");

// Strips white space from both ends and lower-cases the rest; inner spaces stay, so "  Hi There "
// gives "hi there". For blank text the forward search stops at end and the backward one at begin,
// so first < last fails and the result is empty. The lambdas take unsigned char because isspace
// and tolower are undefined for negative values.
std::string TrimmedLower(const std::string& text) {
    const auto notSpace = [](unsigned char c) { return std::isspace(c) == 0; };
    const auto first = std::find_if(text.begin(), text.end(), notSpace);
    const auto last = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    std::string result = first < last ? std::string(first, last) : std::string();
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

void TextToolInputView::Awake() {
    _onShowStarted = View().onShowStarted.Subscribe([this] { OnShowStarted(); });
    // A view takes no input while its show animation runs, so the focus asked for at the start
    // is given again once it has finished.
    _onShowFinished = View().onShowFinished.Subscribe([this] {
        if (engine::InputField* field = textInputField.Get(); field != nullptr && !field->IsFocused()) {
            field->ActivateInputField();
        }
    });
}

// A popup set after this has run is not added to the database.
void TextToolInputView::Start() {
    engine::Popup* popup = _invalidTextPopup.Get();
    engine::Handle<engine::PopupManager> database = ViewShellPopups::Database();
    if (popup != nullptr && database) {
        database->AddPopup(*popup);
    }
}

void TextToolInputView::SetElements(engine::InputField* field, engine::CanvasGroup* group) {
    textInputField = field;
    nextButtonCanvasGroup = group;
    // Released before the null checks, so passing null also detaches the handlers of the previous
    // elements.
    _onTextChanged.Release();
    _onSubmitClick.Release();
    if (field != nullptr) {
        _onTextChanged =
            field->onValueChanged.Subscribe([this](const std::string& text) { OnTextChanged(text); });
    }
    if (group != nullptr) {
        if (engine::Handle<engine::Button> button = group->GetComponent<engine::Button>()) {
            _onSubmitClick = button->onClick.Subscribe([this] { Submit(); });
        }
    }
    // An enable that came before the group was known could not hide it, so the hiding is done now.
    if (IsActiveAndEnabled()) {
        OnEnable();
    }
}

void TextToolInputView::Inject(engine::Resolver& resolver) {
    creationToolsManager = resolver.TryResolve<CreationToolsManager>();
}

void TextToolInputView::OnEnable() {
    if (engine::CanvasGroup* group = nextButtonCanvasGroup.Get()) {
        group->SetAlpha(0.0f);
        group->GetGameObject().SetActive(false);
    }
}

void TextToolInputView::OnShowStarted() {
    if (engine::InputField* field = textInputField.Get()) {
        field->SetText("");
        field->ActivateInputField();
    }
}

void TextToolInputView::OnTextChanged(const std::string& text) {
    engine::CanvasGroup* group = nextButtonCanvasGroup.Get();
    if (group == nullptr) {
        return;
    }
    FadeOptions options;
    options.Duration = SubmitFadeSeconds;
    if (TrimmedLower(text).empty()) {
        options.DisableObjectOnFadeOut = true;
        UIUtils::Fade(*group, this, FadeMode::FadeOut, options);
    } else {
        // OnEnable or a finished fade-out leaves the object inactive, so it must be active again
        // before it can fade in.
        group->GetGameObject().SetActive(true);
        UIUtils::Fade(*group, this, FadeMode::FadeIn, options);
    }
}

bool TextToolInputView::IsFiltered(const std::string& text) const {
    const std::string checked = TrimmedLower(text);
    return std::any_of(textFilters.begin(), textFilters.end(), [&](const std::string& word) {
        // An empty entry is skipped because find("") matches at 0 and would refuse every text.
        // Only the text is lower-cased, so entries must be lower case to match.
        return !word.empty() && checked.find(word) != std::string::npos;
    });
}

void TextToolInputView::Submit() {
    engine::InputField* field = textInputField.Get();
    if (field == nullptr) {
        return;
    }
    const std::string text = field->GetText();
    if (IsFiltered(text)) {
        TextToolInputViewLog.Warning("Users text input is not valid, failed filter checks.");
        (void)ViewShellPopups::Show(PopupName::InvalidTextInputPopup);
        return;
    }
    // Passes the text untrimmed; the event is sent only when the manager reports success.
    if (creationToolsManager != nullptr && creationToolsManager->AddTextToTrelkContentSystem(text)) {
        SendViewGraphEvent(ViewGraphEvent::ShowTextToolView);
    }
}

}  // namespace trelk
