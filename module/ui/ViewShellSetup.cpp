/*
 * Adds two callbacks to the definition of each AR scene: one builds the shell's objects, the other
 * makes an installer for the scene's bindings. UseViewShell only registers them and builds nothing
 * itself. Both callbacks carry a flag telling creation from discovery, which decides the graph
 * key, the exit popup and the sound manager. The installer finds the SoundManager that BuildShell
 * placed by its type, so the two meet through the world and share no pointer.
 */
#include "module/ui/ViewShellSetup.h"

#include "engine/di/DiContext.h"
#include "engine/di/Installer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiObjects.h"
#include "module/core/TrelkConstants.h"
#include "module/ui/AppInitView.h"
#include "module/ui/BackToMainMenuButton.h"
#include "module/ui/ExitCreationPopup.h"
#include "module/ui/SoundManager.h"

#include <memory>
#include <string>

namespace trelk {

namespace {

class ViewShellSceneInstaller final : public engine::Installer {
public:
    ViewShellSceneInstaller(ViewShellOptions options, bool creation)
        : _options(std::move(options)), _creation(creation) {}

    void InstallBindings(engine::DiContext& context) override {
        // Discovery gets no binding, matching BuildShell, which makes a SoundManager for creation
        // only.
        if (_creation) {
            // Placed by the scene's objects; null here means the scene was built without it.
            context.BindSingle<SoundManager>([](engine::Resolver&) -> SoundManager* {
                engine::World* world = engine::World::Current();
                return world != nullptr ? world->FindObjectOfType<SoundManager>(true).Get()
                                        : nullptr;
            });
        }
    }

private:
    ViewShellOptions _options;
    bool _creation;
};

void BuildShell(const ViewShellOptions& options, bool creation) {
    const std::string sceneName(creation ? TrelkConstants::CreationSceneName
                                         : TrelkConstants::DiscoverySceneName);
    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas(ViewShellObjects::Canvas);
    engine::GameObject& root = canvas->GetGameObject();

    // Built hidden: the init view shows itself once its scene has wired it.
    engine::Handle<engine::GameObject> initObject =
        engine::CreateUiObject(ViewShellObjects::InitView, root);
    initObject->SetActive(false);
    // The flag is tested first, so a creation scene gets a plain AppInitView even when
    // DiscoveryInitView is set.
    AppInitView& initView = !creation && options.DiscoveryInitView
                                ? options.DiscoveryInitView(*initObject)
                                : *initObject->AddComponent<AppInitView>();
    ViewGraphInitializer& graph = initView.GraphInitializer();
    // InitGraphAsync copies the key and the controller name when it is called, so both must be set
    // before the init view starts its graph.
    graph.GraphReference.Key = creation ? options.CreationGraphKey : options.DiscoveryGraphKey;
    graph.ControllerName = sceneName;

    engine::Handle<engine::GameObject> back =
        engine::CreateUiObject(ViewShellObjects::BackButton, root);
    back->AddComponent<engine::Button>();
    back->AddComponent<BackToMainMenuButton>();

    engine::Handle<engine::GameObject> popupsObject =
        engine::CreateUiObject(ViewShellObjects::Popups, root);
    engine::PopupManager& popups = *popupsObject->AddComponent<engine::PopupManager>();
    if (creation) {
        // Named with the same ToString text that ViewShellPopups sends to the database for this
        // popup.
        engine::Handle<engine::GameObject> exitObject = engine::CreateUiObject(
            std::string(ToString(PopupName::ExitCreationPopup)), *popupsObject);
        // Inactive from the start, so the exit popup is not on screen when the scene opens.
        exitObject->SetActive(false);
        engine::Handle<engine::GameObject> message = engine::CreateUiObject("Message", *exitObject);
        ExitCreationPopup& exitPopup = *exitObject->AddComponent<ExitCreationPopup>();
        // The text and both buttons sit on children of exitObject, so the pointers given here
        // belong to the popup's own object tree.
        exitPopup.SetElements(message->AddComponent<engine::Text>().Get(),
                              &AddLabelledButton(*exitObject, "Positive", "Exit"),
                              &AddLabelledButton(*exitObject, "Negative", "Stay"));
        popups.AddPopup(exitPopup);

        // Made without a parent, so it stands outside the canvas tree.
        engine::Handle<engine::GameObject> sound =
            engine::GameObject::Create(ViewShellObjects::SoundManager);
        sound->AddComponent<SoundManager>()->SetContentPlacementSfx(options.ContentPlacementSfx);
    }
}

}  // namespace

// With the name "Positive" and the label "Exit" this makes an object "Positive" with a child
// "PositiveLabel" that shows Exit. The reference returned is to a component of that object, so it
// must not be used after the object is destroyed.
engine::Button& AddLabelledButton(engine::GameObject& parent, const std::string& name,
                                  const std::string& label) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject(name, parent);
    engine::Handle<engine::GameObject> text = engine::CreateUiObject(name + "Label", *object);
    text->AddComponent<engine::Text>()->SetText(label);
    return *object->AddComponent<engine::Button>();
}

void UseViewShell(TrelkModule& module, ViewShellOptions options) {
    for (const bool creation : {true, false}) {
        const std::string sceneName(creation ? TrelkConstants::CreationSceneName
                                             : TrelkConstants::DiscoverySceneName);
        SceneDefinition& scene = module.DefineScene(sceneName);
        // The options are captured by value because the callbacks stay in the scene definition
        // after this function's parameter is gone.
        scene.objects.push_back(
            [options, creation](engine::Scene& /*scene*/) { BuildShell(options, creation); });
        scene.installers.push_back([options, creation] {
            return std::make_unique<ViewShellSceneInstaller>(options, creation);
        });
    }
}

}  // namespace trelk
