/*
 * Assembles the mapping UI in code: one canvas carrying two full-size views, each with a hint text
 * and its buttons. Build creates the canvas and passes its root to two builders, which add the
 * view component, create the child areas and store the children the view needs in its public
 * fields. Each builder deactivates its view as its last step, so the children and fields are in
 * place before anything shows it.
 */
#include "module/mapping/MappingSceneObjects.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "module/mapping/CaptureHintView.h"
#include "module/mapping/PhotosphereCaptureView.h"
#include "module/mapping/PhotosphereHelpButton.h"
#include "module/mapping/SkipMappingProcessButton.h"

#include <string>

namespace trelk::MappingObjects {

namespace {

using engine::Vector2;

// Adds the text as a child that fills the parent and is named after it, such as
// "SkipPhotosphereButtonLabel". Its raycasts are off so that it does not take the touches meant
// for the button beneath.
void Label(engine::GameObject& parent, const std::string& text) {
    engine::Text& label =
        *engine::CreateUiArea(parent.Name() + "Label", parent, {0.0f, 0.0f}, {1.0f, 1.0f})
             .AddComponent<engine::Text>();
    label.SetText(text);
    label.SetRaycastTarget(false);
}

// The image gives the button a surface that touches can hit, since the label takes none. The
// object is returned so that callers can add their own behaviour or fetch the Button component.
engine::GameObject& Button(engine::GameObject& parent, const std::string& name, Vector2 min,
                           Vector2 max, const std::string& label) {
    engine::GameObject& object = engine::CreateUiArea(name, parent, min, max);
    object.AddComponent<engine::UiImage>()->SetColor({0.1f, 0.1f, 0.12f, 0.8f});
    object.AddComponent<engine::Button>();
    Label(object, label);
    return object;
}

void BuildCaptureView(engine::GameObject& root) {
    // Touches pass through the view to the scene except on its buttons.
    engine::GameObject& object =
        engine::CreateUiArea(CaptureView, root, {0.0f, 0.0f}, {1.0f, 1.0f});
    PhotosphereCaptureView& view = *object.AddComponent<PhotosphereCaptureView>();
    Label(engine::CreateUiArea("Hint", object, {0.1f, 0.8f}, {0.9f, 0.9f}),
          "Look at each circle until it fills, turning where the arrows point");
    Button(object, HelpButton, {0.82f, 0.92f}, {0.98f, 0.98f}, "?")
        .AddComponent<PhotosphereHelpButton>();
    engine::GameObject& skip = Button(object, SkipButton, {0.3f, 0.04f}, {0.7f, 0.1f}, "Skip");
    skip.AddComponent<SkipMappingProcessButton>();
    // The group lets the view fade the button and its label as one. The button starts inactive,
    // separately from the view, so showing the view does not by itself show the skip button.
    view.skipPhotosphereButton = skip.AddComponent<engine::CanvasGroup>();
    skip.SetActive(false);
    object.SetActive(false);
}

void BuildCaptureHintView(engine::GameObject& root) {
    engine::GameObject& object =
        engine::CreateUiArea(CaptureHintView, root, {0.0f, 0.0f}, {1.0f, 1.0f});
    // The trelk:: is needed: inside this namespace the bare name finds the object-name constant,
    // not the class.
    trelk::CaptureHintView& view = *object.AddComponent<trelk::CaptureHintView>();
    Label(engine::CreateUiArea("Hint", object, {0.1f, 0.8f}, {0.9f, 0.9f}),
          "Take a photo of your trelk");
    view.screenshotCaptureButton =
        Button(object, CaptureButton, {0.35f, 0.04f}, {0.65f, 0.12f}, "Photo")
            .GetComponent<engine::Button>();
    engine::GameObject& flash = engine::CreateUiArea(Flash, object, {0.0f, 0.0f}, {1.0f, 1.0f});
    engine::UiImage& white = *flash.AddComponent<engine::UiImage>();
    white.SetColor({1.0f, 1.0f, 1.0f, 1.0f});
    // The white sheet covers the whole view, capture button included, so with raycasts on it could
    // take the button's touches.
    white.SetRaycastTarget(false);
    view.flashPanel = flash.AddComponent<engine::CanvasGroup>();
    object.SetActive(false);
}

}  // namespace

void Build() {
    // The argument is this namespace's name constant; only the qualified engine::Canvas is the
    // type.
    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas(Canvas);
    engine::GameObject& root = canvas->GetGameObject();
    BuildCaptureView(root);
    BuildCaptureHintView(root);
}

}  // namespace trelk::MappingObjects
