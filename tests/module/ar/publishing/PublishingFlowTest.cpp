// Publishing in the creation scene on the simulated phone: the reticle's session anchor, a text
// in a content system, the cloud anchor manager on the desktop client against a local cloud
// anchor service, the photosphere from the pack's template, and the publishing managers as the
// scene wires them, with the host's calls recorded. The photos are taken by the caller here (no
// GPU): the hand-over tests give PublishingManager pictures made on the CPU.

#include "engine/animation/AnimationComponents.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/di/DiContext.h"
#include "engine/di/InjectGameObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "module/ar/ARCreationManager.h"
#include "module/ar/publishing/ARPublishingManager.h"
#include "module/ar/publishing/CreationDoneButton.h"
#include "module/ar/publishing/PublishingInstaller.h"
#include "module/ar/publishing/PublishingManager.h"
#include "module/content/IActiveContentSystemSource.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkContentSystemGeneratorInstaller.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/core/SettingsLoader.h"
#include "module/core/TrelkSignals.h"
#include "module/core/TrelkUtils.h"
#include "module/core/WiringSlots.h"
#include "module/mapping/MappingInstaller.h"
#include "module/media/ScreenshotManager.h"
#include "module/networking/TrelkDataManager.h"
#include "module/records/RecordJson.h"
#include "module/ui/GenericPopup.h"
#include "module/ui/ViewShellPopups.h"
#include "platform/anchors/CloudAnchorProtocol.h"
#include "platform/anchors/DesktopCloudAnchorClient.h"
#include "tests/module/ar/ArModuleTestSupport.h"
#include "tests/platform/anchors/CloudAnchorTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

namespace trelk::testing {
namespace {

using engine::Vector3;
namespace Photosphere = TrelkSignals::Photosphere;

// What the creation tools manager gives the publishing flow: the content being edited.
class TestContentSource final : public IActiveContentSystemSource {
public:
    [[nodiscard]] TrelkContentSystem* ActiveTrelkContentSystem() const override {
        return system.Get();
    }
    engine::Handle<TrelkContentSystem> system;
};

class PublishingFlowTest : public ArModuleTest {
protected:
    PublishingFlowTest() : service(folder / "service") {
        std::filesystem::create_directories(folder / "cache");
        savedCache = TrelkUtils::TemporaryCachePath();
        TrelkUtils::SetTemporaryCachePath(folder / "cache");
        // As the app-wide catalogue installer registers them: the photosphere's animators.
        engine::RegisterEngineComponents(catalog->Components());
        engine::RegisterAnimationComponents(catalog->Components());
        UseContent();
        UseMappingWiring();
        UsePublishingWiring();
        SetWiring(WiringSlot::CreationManagers, "test content source", [this] {
            struct Installer final : engine::Installer {
                explicit Installer(TestContentSource& s) : source(s) {}
                void InstallBindings(engine::DiContext& context) override {
                    context.BindInstance<TestContentSource, IActiveContentSystemSource>(source);
                }
                TestContentSource& source;
            };
            return std::make_unique<Installer>(contentSource);
        });
        appBindings = [this](engine::DiContext& context) {
            context.BindInstance<NativeAPIManagerEditor, INativeAPIManager>(host);
            context.BindSingle<TrelkDataManager>();
            context.BindInstance(std::make_unique<TrelkContentSystemGeneratorSettings>(
                LoadContentSystemGeneratorSettings(DefaultSettingsFolder() /
                                                   "TrelkContentSystemGeneratorSettings.json")));
            context.BindSingle<ScreenshotManager>([this](engine::Resolver&) {
                return std::make_unique<ScreenshotManager>(bus, ScreenshotManagerSettings{},
                                                           catalog.get(), nullptr, nullptr);
            });
        };
        graphListener = engine::FlowGraphController::EventSent().Subscribe(
            [this](const std::string& name) { graphEvents.push_back(name); });
    }

    ~PublishingFlowTest() override {
        graphListener.Release();
        subscriptions.clear();
        scene.reset();
        app.reset();
        objects = {};
        platform::DesktopCloudAnchorClient::Uninstall();
        TrelkUtils::SetTemporaryCachePath(savedCache);
    }

    // The creation scene at the living room's door, with the cloud anchor faults given, a session
    // anchor on the floor and a text in the content system.
    void BuildScene(std::vector<platform::CloudAnchorProtocol::FaultRequest> faults = {},
                    bool withText = true) {
        if (!faults.empty()) {
            service.options.CloudAnchorFaults = std::move(faults);
            service.Restart();
        }
        platform::DesktopCloudAnchorClient::Install(service.ClientSettings());
        BuildPublishingObjects();
        ArModuleTest::Build(LivingRoom(), Viewpoint(LivingRoom(), "Door"));
        data = &app->Resolve<TrelkDataManager>();
        data->GenerateNewTrelk();
        publishing = &scene->Resolve<ARPublishingManager>();
        publisher = &scene->Resolve<PublishingManager>();
        publisher->SetLogJson(false);
        ASSERT_TRUE(RunUntil([&] { return PlaneOn("Floor") != nullptr; }));
        platform::ArRaycastHit aim;
        ASSERT_TRUE(RunUntil([&] {
            return helper->IsUserLookingAtPlane(aim, platform::TrackableType::PlaneWithinPolygon);
        }));
        Tap({500, 1100});  // anywhere off the buttons: the reticle aims
        ASSERT_NE(scene->Resolve<ARCreationManager>().SessionAnchor(), nullptr);
        auto& generator = scene->Resolve<ITrelkContentSystemGenerator>();
        contentSource.system = Await(generator.GenerateNewSystem());
        ASSERT_TRUE(contentSource.system);
        if (withText) {
            text = generator.AddText(*contentSource.system, "Hello trelk", HitData{{0, 0, 1}});
        }
        subscriptions.push_back(
            bus.Subscribe<TrelkSignals::CloudAnchors::CloudAnchorHostSuccessSignal>(
                [this](const TrelkSignals::CloudAnchors::CloudAnchorHostSuccessSignal& s) {
                    hostedIds.push_back(s.CloudAnchorId);
                }));
        subscriptions.push_back(bus.Subscribe<Photosphere::RestartPhotosphereSignal>(
            [this](const Photosphere::RestartPhotosphereSignal&) { ++restarts; }));
    }

    // The photosphere's turn around the content, so that the map holds the anchor's surroundings.
    void Sweep() {
        const platform::Pose door = Viewpoint(LivingRoom(), "Door");
        device->SetCameraPath(platform::testing::Sweep(door.position, {0.0f, 0.0f, 0.3f}, 3.0f));
        Frames(3 * 60 + 5);
    }

    [[nodiscard]] engine::Popup* ShownPopup(PopupName name) const {
        engine::Popup* popup = ViewShellPopups::Get(name).Get();
        return popup != nullptr && popup->GetGameObject().ActiveInHierarchy() ? popup : nullptr;
    }
    // Answers the popup on screen as the user would.
    void Answer(PopupName name, bool positive) {
        auto button = [&]() -> engine::Button* {
            auto* popup = dynamic_cast<GenericPopup*>(ShownPopup(name));
            return popup == nullptr ? nullptr
                   : positive       ? popup->PositiveButton()
                                    : popup->NegativeButton();
        };
        // Once its show animation lets it be pressed.
        ASSERT_TRUE(
            RunUntil([&] { return button() != nullptr && button()->IsInteractable(); }, 2000))
            << ToString(name);
        button()->Press();
        Frames(1);
    }
    [[nodiscard]] int Sent(const std::string& name) const {
        return static_cast<int>(std::count(graphEvents.begin(), graphEvents.end(), name));
    }
    // The record handed to the host, read back in the form it was handed over.
    TrelkData HandedOver() {
        EXPECT_TRUE(RunUntil([&] { return host.CountOf("goToPublish") > 0; }, 2000));
        const auto calls = host.CallsTo("goToPublish");
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? TrelkData{} : FromPublishedJson(calls.back().arguments.at(0));
    }
    static std::shared_ptr<engine::Texture2D> Picture(int width, int height, engine::Rgba8 colour) {
        engine::Image image(width, height, engine::PixelFormat::RGBA8);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image.SetPixel(x, y, colour);
            }
        }
        return engine::Texture2D::FromImage(std::move(image));
    }

    std::filesystem::path savedCache;
    platform::testing::LocalCloudAnchorService service;
    TestContentSource contentSource;
    TrelkDataManager* data = nullptr;
    ARPublishingManager* publishing = nullptr;
    PublishingManager* publisher = nullptr;
    engine::Handle<TrelkTextStickerObject> text;
    std::vector<std::string> graphEvents;
    std::vector<std::string> hostedIds;
    int restarts = 0;
    engine::Connection graphListener;
    std::vector<engine::Connection> subscriptions;
};

platform::CloudAnchorProtocol::FaultRequest HostFailures(int count) {
    platform::CloudAnchorProtocol::FaultRequest fault;
    fault.Operation = "host";
    fault.State = platform::CloudAnchorState::ErrorHostingServiceUnavailable;
    fault.Count = count;
    return fault;
}

TEST_F(PublishingFlowTest, SkippingHostingAfterAFailurePublishesWithoutACloudAnchorId) {
    BuildScene({HostFailures(1)});
    Sweep();
    bus.Fire(Photosphere::PhotosphereCompletedSignal{});
    EXPECT_EQ(Sent("PhotosphereComplete"), 1);
    Answer(PopupName::HostFailurePopup, false);
    EXPECT_EQ(Sent("CloudAnchorHostingSuccess"), 1);
    EXPECT_EQ(publishing->HostingAttempts(), 1);
    EXPECT_EQ(restarts, 0);

    bus.Fire(TrelkSignals::Core::StartPublishFlowSignal{});
    const TrelkData record = HandedOver();
    EXPECT_EQ(record.CloudAnchorId, TrelkData{}.CloudAnchorId);
    EXPECT_EQ(appController->GetExitReason(), ExitReason::Publish);
    ASSERT_EQ(record.StickersTextInformation.value().size(), 1u);
    EXPECT_EQ(record.StickersTextInformation.value()[0]->Text, "Hello trelk");
    // No photo was taken and there is no camera here: both slots keep what they had.
    EXPECT_TRUE(log.Contains("[PublishingManager] Screenshot null cannot save locally"));
    EXPECT_TRUE(log.Contains("[PublishingManager] CameraTexture null cannot save locally"));
}

TEST_F(PublishingFlowTest, TwoFailedHostingsRetriedThenASuccessHostThreeTimesAndSetTheIdOnce) {
    BuildScene({HostFailures(2)});
    Sweep();
    bus.Fire(Photosphere::PhotosphereCompletedSignal{});
    for (int failure = 0; failure < 2; ++failure) {
        Answer(PopupName::HostFailurePopup, true);
        EXPECT_EQ(restarts, failure + 1);
        // The restarted sweep completes again.
        bus.Fire(Photosphere::PhotosphereCompletedSignal{});
    }
    ASSERT_TRUE(RunUntil([&] { return !hostedIds.empty(); }, 2000));
    Frames(5);
    EXPECT_EQ(publishing->HostingAttempts(), 3);
    ASSERT_EQ(hostedIds.size(), 1u);
    EXPECT_EQ(data->ActiveTrelk()->CloudAnchorId, hostedIds[0]);
    EXPECT_EQ(Sent("CloudAnchorHostingSuccess"), 1);
    EXPECT_EQ(Sent("PhotosphereComplete"), 3);

    bus.Fire(TrelkSignals::Core::StartPublishFlowSignal{});
    EXPECT_EQ(HandedOver().CloudAnchorId, hostedIds[0]);
}

TEST_F(PublishingFlowTest, TheHandOverWritesBothPicturesAndAFinishedRecordThatReadsBack) {
    BuildScene();
    TrelkData& record = *data->ActiveTrelk();
    record.Title = std::string("Corner");
    publisher->SetLogJson(true);
    Await(publisher->PublishTrelkAsync(record, Picture(64, 48, {200, 30, 30, 255}),
                                       Picture(32, 24, {30, 30, 200, 255})));
    const std::vector<HostCall> calls = host.CallsTo("goToPublish");
    ASSERT_EQ(calls.size(), 1u);
    const std::string& json = calls[0].arguments.at(0);
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_TRUE(log.Contains("[PublishingManager] TrelkData JSON:"));
    EXPECT_TRUE(log.Contains("[PublishingManager] Calling native publish flow"));
    EXPECT_EQ(appController->GetExitReason(), ExitReason::Publish);

    const TrelkData published = FromPublishedJson(json);
    EXPECT_EQ(published.DataVersion, std::string("2"));
    EXPECT_EQ(published.CreatedAt, published.UpdatedAt);
    EXPECT_EQ(published.CreatedAt.Kind(), DateTimeKind::Utc);
    ASSERT_TRUE(published.SprayImage.has_value());
    EXPECT_EQ(published.SprayImage->Url, std::string(""));
    // What was handed over is the record itself, as the module holds it.
    EXPECT_EQ(published, record);

    const std::regex stamp("[a-z0-9]{8}_[0-9]{17}\\.jpg");
    struct Case {
        std::optional<ImageData> picture;
        std::filesystem::path folder;
        std::string prefix;
        int width;
    };
    for (const Case& item :
         {Case{published.SprayThumbnail, folder / "cache" / "UnCompeteSprays", "screenshot_", 64},
          Case{published.SprayContext, folder / "cache", "context_", 32}}) {
        ASSERT_TRUE(item.picture.has_value()) << item.prefix;
        const std::filesystem::path path(item.picture->Url.value());
        EXPECT_EQ(std::filesystem::weakly_canonical(path.parent_path()),
                  std::filesystem::weakly_canonical(item.folder));
        const std::string name = path.filename().string();
        EXPECT_EQ(name.rfind(item.prefix, 0), 0u) << name;
        EXPECT_TRUE(std::regex_match(name.substr(item.prefix.size()), stamp)) << name;
        std::ifstream file(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(engine::DecodeJpeg(bytes).Width(), item.width) << name;
    }

    // The record tool reads the same file the host would upload.
    const std::filesystem::path file = folder / "published.json";
    std::ofstream(file) << json;
    const std::string command = std::string(TRELK_RECORD_TOOL) + " validate " + file.string() +
                                " > " + (folder / "validate.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(PublishingFlowTest, ARecordThatCannotBeWrittenIsShownAndNotHandedOver) {
    BuildScene();
    TrelkData& record = *data->ActiveTrelk();
    record.Height = std::nanf("");
    int failures = 0;
    subscriptions.push_back(bus.Subscribe<TrelkSignals::Trelks::TrelkPublishFailedSignal>(
        [&](const TrelkSignals::Trelks::TrelkPublishFailedSignal&) { ++failures; }));
    Await(publisher->PublishTrelkAsync(record, nullptr, nullptr));
    EXPECT_EQ(host.CountOf("goToPublish"), 0u);
    EXPECT_EQ(failures, 1);
    EXPECT_NE(appController->GetExitReason(), ExitReason::Publish);
    engine::Popup* popup = ShownPopup(PopupName::PublishFailurePopup);
    ASSERT_NE(popup, nullptr);
    EXPECT_THAT(dynamic_cast<GenericPopup*>(popup)->MessageText()->GetText(),
                ::testing::HasSubstr("height"));
}

TEST_F(PublishingFlowTest, TheDoneButtonWaitsForTheFirstStickerAndStartsTheSweepOnce) {
    BuildScene({}, false);
    engine::GameObject* object =
        engine::World::Current()->Find(PublishingObjects::DoneButton).Get();
    ASSERT_NE(object, nullptr);
    engine::Button& button = *object->GetComponent<engine::Button>();
    ASSERT_TRUE(object->GetComponent<CreationDoneButton>());
    Frames(1);
    EXPECT_FALSE(button.Interactable()) << "at start, with an empty content system";
    auto& generator = scene->Resolve<ITrelkContentSystemGenerator>();
    auto added = generator.AddText(*contentSource.system, "First", HitData{{0, 0, 1}});
    bus.Fire(TrelkSignals::CreationTools::TrelkContentSystemContentUpdatedSignal(nullptr));
    EXPECT_TRUE(button.Interactable());

    std::vector<bool> manipulation;
    subscriptions.push_back(bus.Subscribe<TrelkSignals::CreationTools::SetManipulationStateSignal>(
        [&](const TrelkSignals::CreationTools::SetManipulationStateSignal& s) {
            manipulation.push_back(s.ManipulationEnabled());
        }));
    button.Press();
    button.Press();
    EXPECT_EQ(Sent("HideTextToolView"), 2);
    EXPECT_EQ(manipulation, (std::vector<bool>{false, false}));
    EXPECT_EQ(analytics.Count("create_trelk_done_tapped"), 1);
}

}  // namespace
}  // namespace trelk::testing
