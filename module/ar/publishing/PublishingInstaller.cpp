/*
 * Registers the publishing services with the scene's context and builds the done button and two
 * failure popups by code. The wiring half stores a factory for the installer, while the object
 * half is queued as a callback on the creation scene, so neither builds objects at the time of the
 * call. When the callback runs, it looks up the tools view and the popup database in the current
 * world, and falls back to objects under its own canvas if they are not there. Those lookups are
 * made once, so whatever they should find must be built earlier.
 */
#include "module/ar/publishing/PublishingInstaller.h"

#include "engine/di/DiContext.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "module/ar/ARCreationManager.h"
#include "module/ar/IPersistentCloudAnchorsManager.h"
#include "module/ar/publishing/ARPublishingManager.h"
#include "module/ar/publishing/CreationDoneButton.h"
#include "module/ar/publishing/HostingFailurePopup.h"
#include "module/ar/publishing/PublishFailurePopup.h"
#include "module/ar/publishing/PublishingManager.h"
#include "module/content/IActiveContentSystemSource.h"
#include "module/content/ITrelkContentSystemSerializer.h"
#include "module/core/AppController.h"
#include "module/core/INativeAPIManager.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/creation/CreationSceneObjects.h"
#include "module/mapping/IMappingSystem.h"
#include "module/media/PhotosphereVideoRecorder.h"
#include "module/media/ScreenshotManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/ViewShellSetup.h"
#include "platform/ar/ArCameraBackground.h"

#include <memory>
#include <string>

namespace trelk {

void PublishingInstaller::InstallBindings(engine::DiContext& context) {
    // The services come in as references here, so this manager cannot be made without all three of
    // them.
    context.BindSingle<PublishingManager>([](engine::Resolver& resolver) {
        return std::make_unique<PublishingManager>(resolver.Resolve<engine::SignalBus>(),
                                                   resolver.Resolve<INativeAPIManager>(),
                                                   resolver.Resolve<AppController>());
    });
    // Resolve is used for what the manager must have; TryResolve hands it a pointer that may be
    // null, so a context without mapping or a camera background can still make one.
    // PublishingManager is resolved from the binding above.
    context.BindSingle<ARPublishingManager>([](engine::Resolver& resolver) {
        auto manager = std::make_unique<ARPublishingManager>(
            resolver.Resolve<engine::SignalBus>(),
            resolver.Resolve<IPersistentCloudAnchorsManager>(),
            resolver.TryResolve<ARCreationManager>(), resolver.TryResolve<IMappingSystem>(),
            resolver.Resolve<TrelkDataManager>(), resolver.Resolve<PublishingManager>(),
            resolver.TryResolve<IActiveContentSystemSource>(),
            resolver.Resolve<ScreenshotManager>(),
            resolver.TryResolve<platform::ArCameraBackground>(),
            resolver.Resolve<ITrelkContentSystemSerializer>());
        // The recorder is set after construction and may be null.
        manager->SetPhotosphereVideoRecorder(resolver.TryResolve<PhotosphereVideoRecorder>());
        return manager;
    });
}

namespace {

// Builds one popup under the database's object, links its text and buttons, and registers it last,
// when its elements are in place. TPopup has to offer SetElements and be a type that PopupManager
// accepts.
template <typename TPopup>
void AddPopup(engine::PopupManager& popups, PopupName name, const std::string& message,
              const std::string& positive, const std::string& negative) {
    engine::GameObject& parent = popups.GetGameObject();
    // This is the one place where `name` is used: the registration below passes only the
    // component, so the object's name has to be the popup's name.
    engine::Handle<engine::GameObject> object =
        engine::CreateUiObject(std::string(ToString(name)), parent);
    // Switched off before the contents are added, so the half-built popup does not appear on
    // screen.
    object->SetActive(false);
    engine::Handle<engine::GameObject> text = engine::CreateUiObject("Message", *object);
    text->AddComponent<engine::Text>()->SetText(message);
    TPopup& popup = *object->AddComponent<TPopup>();
    popup.SetElements(text->GetComponent<engine::Text>().Get(),
                      &AddLabelledButton(*object, "Positive", positive),
                      &AddLabelledButton(*object, "Negative", negative));
    popups.AddPopup(popup);
}

// The done button: just above the right end of the creation tools' bar when the scene has one
// (it shows and hides with the tools view), otherwise in the bottom right corner of `root`; either
// way clear of the centre, where the user taps to place.
void AddDoneButton(engine::GameObject& root) {
    engine::GameObject* parent = &root;
    engine::Vector2 min{0.78f, 0.02f};
    engine::Vector2 max{0.98f, 0.08f};
    if (engine::World* world = engine::World::Current()) {
        // The tools view is built hidden: look below its canvas, inactive objects included.
        engine::GameObject* canvas = world->Find(CreationObjects::Canvas).Get();
        // Parent and anchors are changed together, since anchors are fractions of the parent. With
        // no world, canvas or tools view, the root and the corner anchors set above stay in force.
        if (engine::Transform* found = canvas != nullptr
                                           ? canvas->GetTransform().Find(CreationObjects::ToolsView)
                                           : nullptr) {
            parent = &found->GetGameObject();
            min = {0.78f, 0.13f};
            max = {0.98f, 0.19f};
        }
    }
    engine::Handle<engine::GameObject> done =
        engine::CreateUiObject(PublishingObjects::DoneButton, *parent);
    engine::RectTransform& rect = *done->GetComponent<engine::RectTransform>();
    // With a zero offset and a zero size delta, the rectangle is just what the anchors span. On a
    // parent 1000 wide and 2000 high, the corner values give a button 200 wide (0.78 to 0.98) and
    // 120 high (0.02 to 0.08).
    rect.SetAnchors(min, max);
    rect.SetAnchoredPosition({0.0f, 0.0f});
    rect.SetSizeDelta({0.0f, 0.0f});
    engine::UiImage& image = *done->AddComponent<engine::UiImage>();
    image.SetColor({0.2f, 0.6f, 0.3f, 0.9f});
    engine::Handle<engine::GameObject> label = engine::CreateUiObject("Label", *done);
    engine::RectTransform& labelRect = *label->GetComponent<engine::RectTransform>();
    labelRect.SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
    labelRect.SetAnchoredPosition({0.0f, 0.0f});
    labelRect.SetSizeDelta({0.0f, 0.0f});
    engine::Text& text = *label->AddComponent<engine::Text>();
    text.SetText("Done");
    // The label covers the whole button, so it is left out of hit testing and the tap meets the
    // button's image instead.
    text.SetRaycastTarget(false);
    // Added before CreationDoneButton, whose refresh does nothing when it finds no base button.
    done->AddComponent<engine::Button>();
    done->AddComponent<CreationDoneButton>();
}

}  // namespace

void BuildPublishingObjects() {
    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas(PublishingObjects::Canvas);
    engine::GameObject& root = canvas->GetGameObject();
    AddDoneButton(root);

    engine::PopupManager* popups = nullptr;
    if (engine::World* world = engine::World::Current()) {
        if (engine::GameObject* shell = world->Find(ViewShellObjects::Popups).Get()) {
            popups = shell->GetComponent<engine::PopupManager>().Get();
        }
    }
    // Reached when there is no current world, no shell object, or a shell object without a
    // PopupManager. AddPopup dereferences the database, so one must exist from here on.
    if (popups == nullptr) {
        engine::Handle<engine::GameObject> own = engine::CreateUiObject("Popups", root);
        popups = own->AddComponent<engine::PopupManager>().Get();
    }
    AddPopup<HostingFailurePopup>(*popups, PopupName::HostFailurePopup,
                                  "The place could not be saved.", "Try again", "Skip");
    AddPopup<PublishFailurePopup>(*popups, PopupName::PublishFailurePopup,
                                  "The trelk could not be published.", "OK", "Close");
}

void UsePublishingWiring() {
    // The slot receives a factory rather than an installer, and each call of it makes a new one.
    SetWiring(WiringSlot::CreationManagers, "publishing",
              [] { return std::make_unique<PublishingInstaller>(); });
}

void UsePublishing(TrelkModule& module) {
    UsePublishingWiring();
    // The callback joins the end of the scene's object list, which is why the order of the set-up
    // calls matters: the tools view has to be queued ahead of it.
    module.DefineScene(std::string(TrelkConstants::CreationSceneName))
        .objects.push_back([](engine::Scene&) { BuildPublishingObjects(); });
}

}  // namespace trelk
