/*
 * Builds the prototype scene's objects in code and binds the services they work with.
 * UseSurfaceCreationPrototype registers two parts: BuildPrototypeScene, which creates the objects,
 * and a factory for the installer, whose overrides bind the AR systems and managers. Moving
 * between screens needs no central controller, because click handlers hide one view and show
 * another through handles they test on every click. Objects and bindings meet at SoundManager,
 * which is created as a scene object and then looked up by its binding.
 */
#include "module/ar/SurfaceCreationPrototypeInstaller.h"

#include "engine/async/Forget.h"
#include "engine/di/DiContext.h"
#include "engine/di/IInjectable.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/ObjectConnections.h"
#include "engine/scene/World.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiObjects.h"
#include "engine/ui/View.h"
#include "module/ar/ARContentPlacement.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/ArInstallers.h"
#include "module/ar/HostResolveMenuView.h"
#include "module/ar/HostingView.h"
#include "module/ar/ResolvingView.h"
#include "module/ar/SurfaceCreationPrototypeManager.h"
#include "module/core/TrelkModule.h"
#include "module/ui/SoundManager.h"
#include "platform/ar/ArSessionObjects.h"

#include <memory>
#include <string>

namespace trelk {

namespace {

// A button that places one template where the reticle aims.
class PlaceTemplateButton final : public engine::Component, public engine::IInjectable {
public:
    // Takes the placement anew on each injection but subscribes to the button just once, so a
    // repeated Inject while the listener is connected leaves a single click handler.
    void Inject(engine::Resolver& resolver) override {
        _placement = resolver.TryResolve<ARContentPlacement>();
        if (!_listener.IsConnected()) {
            if (engine::Button* button = GetComponent<engine::Button>().Get()) {
                // The handler captures a raw this, so the subscription must not outlive the
                // component; that is why it is held in a member.
                _listener = button->onClick.Subscribe([this] { Place(); });
            }
        }
    }

private:
    void Place() {
        // The placement came from TryResolve and may be null, in which case a click does nothing.
        if (_placement != nullptr) {
            // A click handler cannot await the placement task, so it is detached under a name that
            // tells where it came from.
            engine::Forget(_placement->PlaceContent({PrototypeObjects::PlacedTemplate}),
                           "PlaceTemplateButton");
        }
    }

    ARContentPlacement* _placement = nullptr;
    engine::Connection _listener;
};

// The label is a child object with its own Text, named after the button: "Place" gets a child
// "PlaceLabel". The returned reference belongs to the new object and is valid only while that
// object lives.
engine::Button& AddButton(engine::GameObject& parent, const char* name, const std::string& label) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject(name, parent);
    engine::CreateUiObject(std::string(name) + "Label", *object)
        ->AddComponent<engine::Text>()
        ->SetText(label);
    return *object->AddComponent<engine::Button>();
}

// Puts the CanvasGroup on the overlay object and the text on a child, so the view that receives
// the pointer handles the overlay as one group. The object keeps ownership of the group, and its
// initial visibility is not set here.
engine::CanvasGroup* AddOverlay(engine::GameObject& parent, const char* name,
                                const std::string& message) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject(name, parent);
    engine::CreateUiObject(std::string(name) + "Text", *object)
        ->AddComponent<engine::Text>()
        ->SetText(message);
    return object->AddComponent<engine::CanvasGroup>().Get();
}

// A hidden view under the canvas whose "Back" button returns to the menu.
engine::GameObject& AddScreen(engine::GameObject& root, const char* name,
                              engine::Handle<engine::View> menu) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject(name, root);
    // Deactivated before anything is added, so the menu is the screen that shows first.
    object->SetActive(false);
    object->AddComponent<engine::View>();
    engine::Handle<engine::View> self = object->GetComponent<engine::View>();
    engine::Button& back = AddButton(*object, PrototypeObjects::BackButton, "Back");
    // The lambda holds handles instead of references, so a click after either view is gone skips
    // that view's step. The connection goes to the button's own object, as nothing else here
    // stores it.
    engine::KeepWith(back.GetGameObject(), back.onClick.Subscribe([self, menu] {
        if (self) {
            self->Hide();
        }
        if (menu) {
            menu->Show();
        }
    }));
    return *object;
}

// The creation order follows the handles: the menu comes first because both screens' "Back"
// handlers need its view, and the "Host" and "Resolve" handlers come last because they need the
// views of screens built after the menu.
void BuildPrototypeScene(engine::Scene& /*scene*/) {
    (void)platform::CreateArSessionObjects();
    engine::GameObject::Create(ArObjects::FocalTarget)->AddComponent<ARFocalTarget>();
    // InstallManagers finds this component by its type; without it the SoundManager binding would
    // yield null.
    engine::GameObject::Create("SoundManager")->AddComponent<SoundManager>();

    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas(PrototypeObjects::Canvas);
    engine::GameObject& root = canvas->GetGameObject();

    engine::Handle<engine::GameObject> menuObject =
        engine::CreateUiObject(PrototypeObjects::Menu, root);
    HostResolveMenuView& menu = *menuObject->AddComponent<HostResolveMenuView>();
    const engine::Handle<engine::View> menuView = menu.ViewHandle();
    // The component must sit on the button's own object, since its Inject looks for the Button
    // with GetComponent.
    AddButton(*menuObject, PrototypeObjects::PlaceButton, "Place")
        .GetGameObject()
        .AddComponent<PlaceTemplateButton>();
    engine::Button& host = AddButton(*menuObject, PrototypeObjects::HostButton, "Host");
    engine::Button& resolve = AddButton(*menuObject, PrototypeObjects::ResolveButton, "Resolve");
    engine::Button& clear =
        AddButton(*menuObject, PrototypeObjects::ClearButton, "Clear hosted data");
    // The menu receives only these two buttons; "Host" gets its navigation handler below and
    // "Place" has its own component.
    menu.SetElements(&resolve, &clear);

    engine::GameObject& hostingObject = AddScreen(root, PrototypeObjects::Hosting, menuView);
    HostingView& hosting = *hostingObject.AddComponent<HostingView>();
    // AddScreen returns the object and not its button, so the button is looked up by name again.
    // The result of Find is used without a null check, so AddScreen and this call must use the
    // same name constant.
    hosting.SetElements(AddOverlay(hostingObject, "HostingOverlay", "Hosting the anchor..."),
                        AddOverlay(hostingObject, "HostingSuccessOverlay", "Hosted"),
                        AddOverlay(hostingObject, "HostingFailedOverlay", "Hosting failed"),
                        hostingObject.GetTransform()
                            .Find(PrototypeObjects::BackButton)
                            ->GetComponent<engine::Button>()
                            .Get());

    engine::GameObject& resolvingObject = AddScreen(root, PrototypeObjects::Resolving, menuView);
    ResolvingView& resolving = *resolvingObject.AddComponent<ResolvingView>();
    resolving.SetElements(
        AddOverlay(resolvingObject, "ResolvingOverlay", "Resolving..."),
        AddOverlay(resolvingObject, "ResolvedOverlay", "Resolved"),
        AddOverlay(resolvingObject, "ResolvedFailureOverlay", "Resolving failed"));

    const engine::Handle<engine::View> hostingView = hosting.ViewHandle();
    const engine::Handle<engine::View> resolvingView = resolving.ViewHandle();
    // Each handle is tested by itself, so a missing view skips its own step and the other still
    // runs.
    engine::KeepWith(host.GetGameObject(), host.onClick.Subscribe([menuView, hostingView] {
        if (menuView) {
            menuView->Hide();
        }
        if (hostingView) {
            hostingView->Show();
        }
    }));
    engine::KeepWith(resolve.GetGameObject(), resolve.onClick.Subscribe([menuView, resolvingView] {
        if (menuView) {
            menuView->Hide();
        }
        if (resolvingView) {
            resolvingView->Show();
        }
    }));
}

}  // namespace

void SurfaceCreationPrototypeInstaller::InstallARSystems(engine::DiContext& context) {
    ARInstallerBase::InstallARSystems(context);
    BindReticleAndPlacement(context);
}

void SurfaceCreationPrototypeInstaller::InstallManagers(engine::DiContext& context) {
    // Placed by the scene's objects.
    context.BindSingle<SoundManager>([](engine::Resolver&) -> SoundManager* {
        // The lookup runs when the binding is resolved, by which time the scene object must exist.
        // It hands out a plain pointer because the scene object owns the component, whereas the
        // manager below is returned as a unique_ptr.
        engine::World* world = engine::World::Current();
        return world != nullptr ? world->FindObjectOfType<SoundManager>(true).Get() : nullptr;
    });
    context.BindSingle<SurfaceCreationPrototypeManager>([](engine::Resolver& resolver) {
        // The reticle is asked for with TryResolve since the manager accepts null for it; the
        // signal bus and the preferences are required.
        return std::make_unique<SurfaceCreationPrototypeManager>(
            resolver.Resolve<engine::SignalBus>(), resolver.TryResolve<ARFocalTarget>(),
            resolver.Resolve<engine::Preferences>());
    });
}

void UseSurfaceCreationPrototype(TrelkModule& module) {
    SceneDefinition& scene = module.DefineScene(std::string(PrototypeObjects::SceneName));
    scene.objects.push_back(BuildPrototypeScene);
    // Registers a factory and not an instance, so each call gives the scene a fresh installer.
    scene.installers.push_back(
        [] { return std::make_unique<SurfaceCreationPrototypeInstaller>(); });
}

}  // namespace trelk
