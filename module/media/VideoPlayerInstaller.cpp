/*
 * Assembles the video view as scene objects and offers its manager to the scene's context.
 * UseVideoPlayback only registers work: for both scenes it queues an object builder, which calls
 * BuildVideoPlayerView, and an installer. The builder has to run before InstallBindings, which
 * looks the finished manager up in the current world instead of being handed it. The parts reach
 * the manager through one SetElements call at the end of the build.
 */
#include "module/media/VideoPlayerInstaller.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/di/DiContext.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkModule.h"
#include "module/media/VideoPlayerManager.h"
#include "module/ui/Rotate.h"
#include "platform/video/IVideoPlayer.h"

#include <memory>
#include <string>

namespace trelk {

namespace {

// Anchors on the parent's opposite corners with zero offsets make the rect follow the parent at
// whatever size it has.
void Stretch(engine::GameObject& object) {
    engine::RectTransform& rect = engine::RequireRectTransform(object);
    rect.SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
    rect.SetOffsetMin({0.0f, 0.0f});
    rect.SetOffsetMax({0.0f, 0.0f});
}

// Both anchors sit on one point, so the size delta is the size itself: the skip button at {0.85,
// 0.93} stays 160 by 80 however large the view is.
engine::Handle<engine::GameObject> Child(engine::GameObject& parent, std::string_view name,
                                         engine::Vector2 anchor, engine::Vector2 size) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject(std::string(name), parent);
    engine::RectTransform& rect = engine::RequireRectTransform(*object);
    rect.SetAnchors(anchor, anchor);
    rect.SetSizeDelta(size);
    return object;
}

}  // namespace

VideoPlayerManager& BuildVideoPlayerView(engine::ComponentRegistry* components) {
    namespace O = VideoPlayerObjects;
    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas(std::string(O::Canvas));
    canvas->SetSortingOrder(O::CanvasSortingOrder);

    engine::Handle<engine::GameObject> view =
        engine::CreateUiObject(std::string(O::View), canvas->GetGameObject());
    Stretch(*view);
    // Deactivated before the manager is added, so the manager's Awake waits for the first show.
    view->SetActive(false);

    engine::Handle<engine::GameObject> renderer =
        engine::CreateUiObject(std::string(O::Renderer), *view);
    Stretch(*renderer);
    engine::RawImage& image = *renderer->AddComponent<engine::RawImage>();

    engine::Handle<engine::GameObject> spinner = Child(*view, O::Spinner, {0.5f, 0.5f}, {96, 96});
    engine::UiImage& spinnerImage = *spinner->AddComponent<engine::UiImage>();
    spinnerImage.SetType(engine::ImageType::Filled);
    spinnerImage.SetFillAmount(0.75f);
    Rotate& turning = *spinner->AddComponent<Rotate>();
    turning.axis = engine::Vector3::Forward();
    turning.rotationSpeed = -270.0f;

    engine::Handle<engine::GameObject> play = Child(*view, O::PlayButton, {0.5f, 0.5f}, {160, 160});
    play->AddComponent<engine::UiImage>();
    engine::Button& playButton = *play->AddComponent<engine::Button>();
    engine::Handle<engine::GameObject> skip =
        Child(*view, O::SkipButton, {0.85f, 0.93f}, {160, 80});
    skip->AddComponent<engine::UiImage>();
    engine::Button& skipButton = *skip->AddComponent<engine::Button>();

    engine::Handle<engine::GameObject> playerObject =
        engine::CreateUiObject(std::string(O::Player), *view);
    // Stays null without a registry, without a registration under this name, or when the created
    // component is no IVideoPlayer; SetElements accepts that.
    platform::IVideoPlayer* player = nullptr;
    if (components != nullptr) {
        if (const auto* registration = components->Find(O::Player)) {
            player = dynamic_cast<platform::IVideoPlayer*>(registration->create(*playerObject));
        }
    }

    VideoPlayerManager& manager = *view->AddComponent<VideoPlayerManager>();
    manager.SetElements(
        player, &image,
        std::make_shared<engine::RenderTexture>(O::RenderTextureWidth, O::RenderTextureHeight, 0),
        spinner.Get(), &playButton, &skipButton);
    return manager;
}

void VideoPlayerInstaller::InstallBindings(engine::DiContext& context) {
    // Built with the scene's objects; a scene built without it has no video view.
    if (engine::World* world = engine::World::Current()) {
        // The build leaves the view inactive, so the search has to reach hidden objects as well.
        if (VideoPlayerManager* manager = world->FindObjectOfType<VideoPlayerManager>(true).Get()) {
            context.BindInstance<VideoPlayerManager>(*manager);
        }
    }
}

// Call it once: both lists are appended to without a check for an earlier entry, so a second call
// would queue a second view.
void UseVideoPlayback(TrelkModule& module) {
    for (const std::string_view name :
         {TrelkConstants::CreationSceneName, TrelkConstants::DiscoverySceneName}) {
        SceneDefinition& scene = module.DefineScene(std::string(name));
        scene.objects.push_back([](engine::Scene&) {
            // Looked up when the scene is built, not when it is registered, so the catalogue may
            // be set up after UseVideoPlayback.
            engine::AssetCatalog* catalog = engine::AssetCatalog::Current();
            (void)BuildVideoPlayerView(catalog != nullptr ? &catalog->Components() : nullptr);
        });
        scene.installers.push_back([] { return std::make_unique<VideoPlayerInstaller>(); });
    }
}

}  // namespace trelk
