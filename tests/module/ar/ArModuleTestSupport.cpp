#include "tests/module/ar/ArModuleTestSupport.h"

#include "engine/base/Screen.h"
#include "engine/di/InjectGameObject.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "module/ar/ArInstallers.h"
#include "module/ar/ArSceneContent.h"
#include "module/ar/CatalogArObjectTemplate.h"
#include "module/content/ContentComponents.h"
#include "module/core/CameraManager.h"
#include "module/core/SceneInstallers.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/WiringSlots.h"
#include "platform/ar/ArPlane.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArSession.h"

#include <fstream>

namespace trelk::testing {

int RecordingAnalytics::Count(std::string_view name) const {
    int count = 0;
    for (const auto& event : events) {
        count += event.name == name ? 1 : 0;
    }
    return count;
}

platform::SimulatedRoom LivingRoom() {
    return platform::LoadRoomFile(std::filesystem::path(TRELK_SOURCE_DIR) /
                                  "assets/sources/rooms/LivingRoom.json");
}

platform::SimulatedRoom StreetCorner() {
    return platform::LoadRoomFile(std::filesystem::path(TRELK_SOURCE_DIR) /
                                  "assets/sources/rooms/StreetCorner.json");
}

platform::Pose Viewpoint(const platform::SimulatedRoom& room, const std::string& name) {
    const platform::RoomViewpoint* viewpoint = room.FindViewpoint(name);
    if (viewpoint == nullptr) {
        throw std::runtime_error("no viewpoint " + name);
    }
    return viewpoint->pose;
}

ArModuleTest::ArModuleTest() {
    _savedWidth = engine::Screen::Width();
    _savedHeight = engine::Screen::Height();
    engine::Screen::SetResolution(ScreenWidth, ScreenHeight);
    std::filesystem::create_directories(folder / "pack");

    // The pack's AR visuals, content system, text sticker and photosphere as they are, and a
    // template object to place.
    const std::filesystem::path templates =
        std::filesystem::path(TRELK_SOURCE_DIR) / "assets/sources/templates";
    std::string entries;
    for (const char* key :
         {"ARPlaneVisual", "ARPointCloudVisual", "ARFocalTargetFinding", "ARFocalTargetFound",
          "TrelkContentSystem", "TrelkTextSticker", "TrelkSpriteSticker", "TrelkImportedImageSticker",
          "PhotosphereMappingSystem"}) {
        std::filesystem::copy_file(templates / (std::string(key) + ".json"),
                                   folder / "pack" / (std::string(key) + ".json"));
        entries += std::string(R"({"key": ")") + key + R"(", "type": "template", "file": ")" +
                   key + ".json\"},";
    }
    std::ofstream(folder / "pack" / "Box.json") << R"({
        "name": "Box",
        "components": [{"type": "TrelkTemplateStickerObject"}],
        "children": [{"name": "Cube", "scale": 0.2,
                      "components": [{"type": "MeshFilter", "fields": {"mesh": "Cube"}},
                                     {"type": "MeshRenderer"}]}]})";
    std::ofstream(folder / "pack" / "catalog.json")
        << R"({"format": 1, "entries": [)" << entries
        << R"({"key": "Box", "type": "template", "file": "Box.json"}]})";

    runtime = std::make_unique<engine::testing::Runtime>();
    tweens = std::make_unique<engine::TweenManager>(runtime->Loop());
    input = std::make_unique<engine::InputHub>(runtime->Loop(), &touches);
    events = std::make_unique<engine::EventSystem>(runtime->Loop(), *input);
    catalog = std::make_unique<engine::AssetCatalog>(
        engine::AssetCatalogSettings{folder / "pack", {}, {}});
    RegisterContentComponents(catalog->Components());
    SignalsInstaller::Install(bus);
    preferences = engine::Preferences::Open(folder / "prefs.sqlite");
    sceneLoader = std::make_unique<SceneLoader>(runtime->Scenes());
    ClearWiring();
    UseArWiring();
}

ArModuleTest::~ArModuleTest() {
    scene.reset();
    app.reset();
    objects = {};
    events.reset();
    input.reset();
    tweens.reset();
    runtime.reset();
    device.reset();
    ClearWiring();
    engine::Screen::SetResolution(_savedWidth, _savedHeight);
}

void ArModuleTest::Build(platform::SimulatedRoom room, platform::Pose start, bool renderImage,
                         bool scanning) {
    platform::SimulatedArDeviceOptions options;
    options.RenderCameraImage = renderImage;
    options.ImageWidth = engine::Screen::Width();
    options.ImageHeight = engine::Screen::Height();
    options.StartPose = start;
    device = std::make_unique<platform::SimulatedArDevice>(std::move(room), options);

    objects = platform::CreateArSessionObjects();
    objects.session->SetDevice(device.get());
    engine::GameObject::Create("ARFocalTarget")->AddComponent<ARFocalTarget>();

    app = std::make_unique<engine::DiContext>("App", nullptr, &runtime->Loop());
    app->BindInstance<engine::SignalBus>(bus);
    app->BindInstance<engine::AssetCatalog>(*catalog);
    app->BindInstance(std::make_unique<AppSettings>());
    app->BindInstance<ActiveTrelkIdHolder, IActiveTrelkIdHolder>(ids);
    app->BindSingle<AppController>([this](engine::Resolver&) {
        return std::make_unique<AppController>(bus, ids, host, *preferences, *sceneLoader);
    });
    app->BindSingle<ArAnalyticsManager>(
        [this](engine::Resolver&) { return std::make_unique<ArAnalyticsManager>(analytics); });
    if (appBindings) {
        appBindings(*app);
    }
    app->Build();
    appController = &app->Resolve<AppController>();

    scene = std::make_unique<engine::DiContext>("Creation", app.get(), &runtime->Loop());
    scene->AddInstaller<CreationInstaller>(creationSettings);
    // The session waits until the scene's content has loaded (on workers, in real time), so that
    // the phone's clock starts with the scene ready, as on a phone whose scene loads first.
    objects.session->SetEnabled(false);
    scene->Build();
    engine::InjectScene(*scene, runtime->GetWorld().ActiveScene());
    helper = &scene->Resolve<ArSessionHelper>();
    focalTarget = scene->TryResolve<ARFocalTarget>();
    placement = &scene->Resolve<ARContentPlacement>();
    const auto& content = scene->Resolve<ArSceneContent>();
    EXPECT_TRUE(runtime->RunUntil(
        [&] {
            return content.PlaneVisual()->IsReady() && content.PointCloudVisual()->IsReady() &&
                   focalTarget->FindingState() != nullptr &&
                   focalTarget->FoundState() != nullptr;
        },
        50'000'000))
        << "the AR visuals did not load";
    objects.session->SetEnabled(true);
    if (scanning) {
        appController->SetFirstTimeScanning(false);
        bus.Fire(TrelkSignals::Core::AppInitViewHiddenSignal{});
    }
}

bool ArModuleTest::RunUntil(const std::function<bool()>& done, int frames) {
    return runtime->RunUntil(done, frames);
}

void ArModuleTest::Tap(engine::Vector2 position) {
    touches.BeginTouch(0, position);
    runtime->Step();
    touches.EndTouch(0);
    runtime->Step();
}

bool ArModuleTest::UntilPlanes(size_t count) {
    return RunUntil([&] { return device->Planes().size() >= count; });
}

std::vector<platform::ArPlane*> ArModuleTest::Planes() const {
    auto* manager = objects.origin->GetComponent<platform::ArPlaneManager>().Get();
    return manager != nullptr ? manager->Trackables() : std::vector<platform::ArPlane*>{};
}

platform::ArPlane* ArModuleTest::PlaneOn(const std::string& roomPlane) const {
    for (platform::ArPlane* plane : Planes()) {
        const engine::Vector3 center =
            device->SessionToRoomPoint(plane->GetTransform().LocalPosition());
        for (const platform::RoomPlane& candidate : device->Room().planes) {
            const engine::Vector3 normal = candidate.pose.Up();
            if (candidate.name == roomPlane &&
                std::abs(engine::Vector3::Dot(center - candidate.pose.position, normal)) < 1e-3f &&
                engine::Vector3::Dot(
                    normal,
                    device->SessionToRoom({{}, plane->GetTransform().LocalRotation()}).Up()) >
                    0.99f) {
                return plane;
            }
        }
    }
    return nullptr;
}

}  // namespace trelk::testing
