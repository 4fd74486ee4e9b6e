// The photo views and buttons in a real app-wide context (bus with the signal catalogue, app
// controller, analytics, ScreenshotManager on the desktop phone), on the headless GPU path.

#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/InjectGameObject.h"
#include "engine/render/Camera.h"
#include "engine/storage/Preferences.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FlowGraph.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/ActiveTrelkIdHolder.h"
#include "module/core/AppController.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/SceneLoader.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkUtils.h"
#include "module/media/PhotoCaptureView.h"
#include "module/media/PhotoCapturedView.h"
#include "module/media/SaveScreenshotButton.h"
#include "module/media/ScreenshotManager.h"
#include "module/media/ShareScreenshotButton.h"
#include "module/media/TakePhotoButton.h"
#include "platform/ar/ArOcclusionManager.h"
#include "platform/device/DesktopDevice.h"
#include "tests/engine/render/UiGpuTestSupport.h"
#include "tests/module/analytics/AnalyticsTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace trelk {
namespace {

using CaptureRequest = TrelkSignals::Screenshot::RequestScreenshotCaptureSignal;
using CaptureComplete = TrelkSignals::Screenshot::ScreenshotCaptureCompleteSignal;

// Builds by hand the part of the app context that the photo buttons and views need, then drives
// them by pressing buttons and stepping frames. A press or a fired request reaches the manager
// over the bus, and the two counters record the requests and completions passing there. Saving and
// sharing end on the desktop phone, whose permission and answer each test sets first. The context
// holds pointers into the phone and the runtime, so it has to go before both.
class PhotoViewsTest : public engine::testing::UiGpuTest {
protected:
    PhotoViewsTest() : UiGpuTest(ScreenWidth, ScreenHeight) {}

    // A fatal failure in the base SetUp returns from that function only, so it is checked here
    // before anything uses the runtime.
    void SetUp() override {
        UiGpuTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Keeps the files written for saving and sharing inside the scratch folder.
        TrelkUtils::SetTemporaryCachePath(folder / "cache");
        device = std::make_unique<platform::DesktopDevice>(folder / "phone");

        context = std::make_unique<engine::DiContext>("App", nullptr, &runtime->Loop());
        // The bus comes first because the installer declares the signal catalogue on it, and the
        // subscriptions below need those declarations.
        bus = &context->BindInstance(std::make_unique<engine::SignalBus>());
        SignalsInstaller signals(*bus);
        context->Install(signals);
        context->BindInstance(engine::Preferences::Open(folder / "preferences.sqlite"));
        engine::World& world = runtime->GetWorld();
        context->BindSingle<SceneLoader>([&world](engine::Resolver&) {
            return std::make_unique<SceneLoader>(world.GetSceneManager());
        });
        context->BindSingle<ActiveTrelkIdHolder, IActiveTrelkIdHolder>();
        context->BindSingle<NativeAPIManagerEditor, INativeAPIManager>();
        context->BindSingle<AppController>(
            engine::Deps<engine::SignalBus, IActiveTrelkIdHolder, INativeAPIManager,
                         engine::Preferences, SceneLoader>{});
        // Binds the fixture's own recorder, so a test can read analytics.events after the
        // components have reported to it.
        context->BindInstance<testing::RecordingAnalyticsManager, IAnalyticsManager>(analytics);
        context->BindSingle<ArAnalyticsManager>(engine::Deps<IAnalyticsManager>{});
        platform::DesktopDevice& phone = *device;
        // No asset catalogue is passed, as these tests check the buttons and views; the stamp is
        // tested in ScreenshotManagerTest.
        context->BindSingle<ScreenshotManager>([&phone](engine::Resolver& resolver) {
            return std::make_unique<ScreenshotManager>(resolver.Resolve<engine::SignalBus>(),
                                                       ScreenshotManagerSettings{}, nullptr,
                                                       &phone.Gallery(), &phone.ShareSheet());
        });
        context->Build();
        // The context owns the manager, so this pointer is good only until context.reset().
        manager = &context->Resolve<ScreenshotManager>();
        completions = bus->Subscribe<CaptureComplete>([this] { ++completed; });
        requests = bus->Subscribe<CaptureRequest>([this] { ++requested; });

        MakeOrthographicCamera();
        // Covers the middle of the screen, where the tests sample pixel (50, 50), and leaves the
        // background black higher up, at (50, 80).
        MakeSprite(SolidSprite({10, 120, 200, 255}), {0, 0, 0});
        popups = PopupDatabase();
    }
    // Order matters: the subscriptions are dropped while the bus still exists, and the phone goes
    // after the context because the manager holds pointers to its gallery and share sheet. The
    // base teardown comes last, since the context was built on the runtime's loop and world.
    void TearDown() override {
        completions = {};
        requests = {};
        // Scene components go before the app-wide context, as in the module.
        engine::Object::DestroyImmediate(
            engine::Handle<engine::GameObject>(&canvas->GetGameObject()));
        context.reset();
        device.reset();
        UiGpuTest::TearDown();
    }

    // Gives each popup its own named child under one root, and adds the manager once those
    // children exist. The popups start inactive, so VisiblePopups() is empty until a button shows
    // one. The names must match those the buttons ask for.
    engine::Handle<engine::PopupManager> PopupDatabase() {
        engine::Handle<engine::GameObject> root = engine::GameObject::Create("Popups");
        for (const char* name :
             {"ErrorSavingScreenshot", "ErrorSharingScreenshot", "ScreenshotSharedPopup"}) {
            engine::Handle<engine::GameObject> popup = engine::GameObject::Create(name, *root);
            popup->AddComponent<engine::Popup>();
            popup->SetActive(false);
        }
        return root->AddComponent<engine::PopupManager>();
    }
    std::vector<std::string> VisiblePopups() const {
        std::vector<std::string> names;
        for (engine::Popup* popup : popups->VisiblePopups()) {
            names.push_back(popup->GetGameObject().Name());
        }
        return names;
    }

    // Leaves injection to the caller, because the views and the save button have public fields
    // that the tests fill before InjectGameObject.
    template <typename T>
    engine::Handle<T> UiComponent(const std::string& name) {
        engine::Handle<engine::GameObject> object =
            engine::CreateUiObject(name, canvas->GetGameObject());
        return object->AddComponent<T>();
    }

    // Tests the condition before each frame and once more at the end, so a condition already true
    // costs no frame and the result is false only when the limit ran out. The yield gives worker
    // threads time to finish saves and shares. The condition is called many times and must bear
    // repeating.
    bool StepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2'000'000 && !done(); ++i) {
            Step();
            std::this_thread::yield();
        }
        return done();
    }
    // Waits for the counter to pass its old value rather than a fixed one, so it works for a
    // second photo too: from 1 it waits for 2. A failed ASSERT leaves this helper but not the test
    // that called it.
    void TakePhoto() {
        const int before = completed;
        bus->Fire(CaptureRequest{});
        ASSERT_TRUE(StepUntil([&] { return completed > before; }));
    }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const auto& event : analytics.events) {
            names.push_back(event.name);
        }
        return names;
    }
    // Makes a new sprite at each call; the tests compare sprites by pointer, so the texture's
    // content does not matter.
    static std::shared_ptr<engine::Sprite> NamedSprite(const std::string& name) {
        auto texture = std::make_shared<engine::Texture2D>(4, 4);
        auto sprite = engine::Sprite::Create(texture, engine::Rect(0, 0, 4, 4));
        sprite->SetName(name);
        return sprite;
    }

    // Declared before folder, which is initialised from it; swapping the two would read an object
    // not yet built.
    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    std::unique_ptr<platform::DesktopDevice> device;
    // Declared before the context that refers to it, so it also outlives the context when the
    // fixture is destroyed.
    testing::RecordingAnalyticsManager analytics;
    std::unique_ptr<engine::DiContext> context;
    engine::SignalBus* bus = nullptr;
    ScreenshotManager* manager = nullptr;
    engine::Connection completions;
    engine::Connection requests;
    int completed = 0;
    int requested = 0;
    engine::Handle<engine::PopupManager> popups;
};

// ---- save ----

TEST_F(PhotoViewsTest, SaveWithoutAPhotoShowsItsErrorPopup) {
    engine::Handle<SaveScreenshotButton> button = UiComponent<SaveScreenshotButton>("Save");
    engine::InjectGameObject(*context, button->GetGameObject());
    engine::ScopedLogCapture log;
    // No frame is stepped after the press: the log line and the popup must be there as soon as it
    // returns.
    button->BaseButton()->Press();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Could not save screenshot as last captured screenshot is NULL"));
    EXPECT_EQ(VisiblePopups(), (std::vector<std::string>{"ErrorSavingScreenshot"}));
    // The phone keeps a record of gallery calls, and an empty one shows that the button gave up
    // before reaching the gallery.
    EXPECT_TRUE(device->Record().Find("gallery").empty());
}

TEST_F(PhotoViewsTest, TheSavedSpriteAppearsOnlyAfterASaveThatSucceeded) {
    engine::Handle<engine::GameObject> object =
        engine::CreateUiObject("Save", canvas->GetGameObject());
    const auto download = NamedSprite("download");
    object->AddComponent<engine::UiImage>()->SetSprite(download);
    engine::Handle<SaveScreenshotButton> button = object->AddComponent<SaveScreenshotButton>();
    button->imageDownloadedSprite = NamedSprite("downloaded");
    engine::InjectGameObject(*context, *object);
    // The button has remembered the sprite its image started with, which is the one it must return
    // to later.
    EXPECT_EQ(button->DownloadImageSprite(), download);
    TakePhoto();

    // Refused: the gallery saved nothing, so the button must not say it did.
    device->Permissions().SetStatus(platform::Permissions::WriteExternalStorage,
                                    platform::PermissionStatus::Denied);
    button->BaseButton()->Press();
    // The save runs across frames, so the sprite is judged only once the button says it has
    // finished.
    ASSERT_TRUE(StepUntil([&] { return !button->IsSaving(); }));
    EXPECT_EQ(button->BaseImage()->GetSprite(), download);
    EXPECT_TRUE(device->Gallery().AlbumFiles("Trelk.AR Images").empty());

    device->Permissions().SetStatus(platform::Permissions::WriteExternalStorage,
                                    platform::PermissionStatus::Granted);
    button->BaseButton()->Press();
    ASSERT_TRUE(StepUntil([&] { return !button->IsSaving(); }));
    EXPECT_EQ(button->BaseImage()->GetSprite(), button->imageDownloadedSprite);
    EXPECT_EQ(device->Gallery().AlbumFiles("Trelk.AR Images").size(), 1u);
    // Two presses give two events although the first save was refused: the event counts the tap,
    // not the stored file.
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"create_trelk_photo_downloaded_in_edit",
                                                      "create_trelk_photo_downloaded_in_edit"}));

    // Switching the object off and on ends the downloaded look, although the photo is still the
    // one that was saved.
    object->SetActive(false);
    object->SetActive(true);
    EXPECT_EQ(button->BaseImage()->GetSprite(), download) << "enabled again: its own sprite";
}

// ---- share ----

TEST_F(PhotoViewsTest, ASharedPhotoShowsTheSharedPopupAndACancelledOneNothing) {
    engine::Handle<ShareScreenshotButton> button = UiComponent<ShareScreenshotButton>("Share");
    engine::InjectGameObject(*context, button->GetGameObject());
    {
        // The block ends this log capture before the second one starts, so the two presses are
        // checked on separate logs.
        engine::ScopedLogCapture log;
        button->BaseButton()->Press();
        EXPECT_EQ(VisiblePopups(), (std::vector<std::string>{"ErrorSharingScreenshot"}));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "last captured screenshot is NULL"));
        // Removes the error popup and gives it thirty frames to go, so that the later popup checks
        // see only what a share itself brings up.
        popups->HideAll();
        Step(30);
    }
    // The mode decides the event name: shares made in Discovery are reported with the discover
    // prefix.
    context->Resolve<AppController>().SetCurrentMode(AppMode::Discovery);
    TakePhoto();
    device->ShareSheet().SetAnswer(platform::ShareResult::NotShared);
    button->BaseButton()->Press();
    ASSERT_TRUE(StepUntil([&] { return !button->IsSharing(); }));
    // Dismissing the sheet is the user's choice, so it brings neither an error popup nor the
    // shared one.
    EXPECT_TRUE(VisiblePopups().empty());

    engine::ScopedLogCapture log;
    device->ShareSheet().SetAnswer(platform::ShareResult::Shared);
    button->BaseButton()->Press();
    ASSERT_TRUE(StepUntil([&] { return !button->IsSharing(); }));
    EXPECT_EQ(VisiblePopups(), (std::vector<std::string>{"ScreenshotSharedPopup"}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Image shared"));
    // Three presses but two events: the first had no photo to share and reported nothing.
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"discover_share_photo_tapped",
                                                      "discover_share_photo_tapped"}));
}

// ---- capture views ----

TEST_F(PhotoViewsTest, TheCaptureViewHidesItsControlsForThePhotoThenFlashesAndMovesTheGraphOn) {
    engine::Handle<engine::FlowGraphController> graph =
        engine::FlowGraphController::Create("Photo");
    // The graph is set before the object is switched on. Its single transition, from Capture to
    // Captured on OnPhotoCaptured, is what the state check near the end relies on.
    graph->SetGraph(engine::FlowGraph::Parse(R"({"name": "Photo", "start": "Capture", "states": {
        "Capture": {"on": {"OnPhotoCaptured": "Captured"}}, "Captured": {}}})"));
    graph->GetGameObject().SetActive(true);

    engine::Handle<PhotoCaptureView> view = UiComponent<PhotoCaptureView>("PhotoCaptureView");
    engine::Handle<engine::GameObject> flashObject =
        engine::CreateUiObject("Flash", canvas->GetGameObject());
    // The flash hangs under the canvas beside the view, not inside it, so it is not a child of the
    // group whose alpha drops to 0 for the photo.
    view->flashPanel = flashObject->AddComponent<engine::CanvasGroup>();
    // The capture button: a yellow block over the black top of the screen.
    engine::Handle<engine::GameObject> buttonObject =
        Box("Capture", engine::Rect(30, 70, 40, 20), &view->GetGameObject(),
            engine::Color(1.0f, 1.0f, 0.0f, 1.0f));
    view->screenshotCaptureButton = buttonObject->AddComponent<engine::Button>();
    engine::Handle<platform::ArOcclusionManager> occlusion =
        engine::GameObject::Create("Occlusion")->AddComponent<platform::ArOcclusionManager>();
    view->occlusionManager = occlusion;
    engine::InjectGameObject(*context, view->GetGameObject());
    // Set before the press, because the id and the mode show up in the events checked at the end.
    context->Resolve<IActiveTrelkIdHolder>().SetActiveTrelkId("trelk-7");
    context->Resolve<AppController>().SetCurrentMode(AppMode::Discovery);
    Step();  // the view's first frame wires its scene data
    EXPECT_EQ(view->flashPanel->Alpha(), 0.0f);
    // Draws the screen with the button showing. Without this check, its absence from the photo
    // could just mean that it was never visible.
    Draw();
    EXPECT_TRUE(
        engine::testing::SameColor(engine::testing::ScreenPixel(50, 80), {255, 255, 0, 255}))
        << "the control is on screen";

    view->screenshotCaptureButton->Press();
    // The view is busy from the press on, while the request itself waits for the fade to finish.
    EXPECT_TRUE(view->IsCapturing());
    EXPECT_EQ(requested, 0) << "the controls fade out before the photo is asked for";
    ASSERT_TRUE(StepUntil([&] { return requested == 1; }));
    EXPECT_EQ(view->Group().Alpha(), 0.0f) << "the controls are invisible in the photo";
    ASSERT_TRUE(StepUntil([&] { return completed == 1; }));
    const auto& photo = manager->LastCapturedScreenshot();
    EXPECT_TRUE(engine::testing::SameColor(photo->GetPixel(50, 80), {0, 0, 0, 255}))
        << "the control is not in the photo: " << photo->GetPixel(50, 80);
    // The scene behind the controls is still in the photo, so the black pixel above is not simply
    // an empty picture.
    EXPECT_TRUE(engine::testing::SameColor(photo->GetPixel(50, 50), {10, 120, 200, 255}));

    // The flash rises and falls within the capture, so its peak is gathered by looking at the
    // alpha before each frame; afterwards only 0 would be left to see.
    float brightest = 0.0f;
    ASSERT_TRUE(StepUntil([&] {
        brightest = std::max(brightest, view->flashPanel->Alpha());
        return !view->IsCapturing();
    }));
    EXPECT_EQ(brightest, 1.0f) << "the flash reached full white";
    EXPECT_EQ(view->flashPanel->Alpha(), 0.0f);
    EXPECT_EQ(view->Group().Alpha(), 1.0f);
    EXPECT_EQ(graph->CurrentState(), "Captured");

    // The tap is reported first and the taken photo second; the trelk id and the segmentation flag
    // are read from the second event.
    ASSERT_EQ(analytics.events.size(), 2u);
    EXPECT_EQ(analytics.events[0].name, "discover_photoshoot_count");
    EXPECT_EQ(analytics.events[1].name, "discover_photoshoot_taken");
    ASSERT_TRUE(analytics.events[1].data.has_value());
    const AnalyticsEventData& data = *analytics.events[1].data;
    ASSERT_NE(data.Find("trelk_id"), nullptr);
    EXPECT_EQ(*data.Find("trelk_id"), AnalyticsValue(std::string("trelk-7")));
    ASSERT_NE(data.Find("segmentation"), nullptr);
    EXPECT_EQ(*data.Find("segmentation"), AnalyticsValue(false));

    // A completion that is not the view's own (another capture) no longer reaches it.
    bus->Fire(CaptureComplete{});
    Step();
    EXPECT_FALSE(view->IsCapturing());
}

TEST_F(PhotoViewsTest, ThePhotoHoldsTheInterfaceDrawnInItsFrame) {
    // The box covers columns and rows 5 to 24, so (15, 15) lies well inside it. No view is
    // involved here: the manager photographs the interface as drawn, and hiding controls is the
    // capture view's work.
    Box("Badge", engine::Rect(5, 5, 20, 20), nullptr, engine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    TakePhoto();
    const auto& photo = manager->LastCapturedScreenshot();
    EXPECT_TRUE(engine::testing::SameColor(photo->GetPixel(15, 15), {255, 0, 0, 255}))
        << photo->GetPixel(15, 15);
    EXPECT_TRUE(engine::testing::SameColor(photo->GetPixel(50, 50), {10, 120, 200, 255}));
}

TEST_F(PhotoViewsTest, TheCapturedViewShowsEachNewPhotoAndTakePhotoAsksAtOnce) {
    engine::Handle<PhotoCapturedView> view = UiComponent<PhotoCapturedView>("PhotoCapturedView");
    // The image is assigned before injection, so the view has it when the first completion
    // arrives.
    view->screenshotImage = view->GetGameObject().AddComponent<engine::UiImage>();
    engine::InjectGameObject(*context, view->GetGameObject());
    engine::Handle<TakePhotoButton> take = UiComponent<TakePhotoButton>("TakePhoto");
    engine::InjectGameObject(*context, take->GetGameObject());

    take->BaseButton()->Press();
    EXPECT_EQ(requested, 1) << "no fade before the request";
    ASSERT_TRUE(StepUntil([&] { return completed == 1; }));
    // Nothing tells the view to refresh; it takes the new sprite on the completion signal, in the
    // frames StepUntil has already run.
    EXPECT_EQ(view->screenshotImage->GetSprite(), manager->LastCapturedScreenshotSprite());
    take->BaseButton()->Press();
    ASSERT_TRUE(StepUntil([&] { return completed == 2; }));
    // Two null sprites would compare equal, so the sprite is first shown to exist. The second
    // photo also replaces the manager's sprite, and the view must not keep the old one.
    ASSERT_TRUE(view->screenshotImage->GetSprite());
    EXPECT_EQ(view->screenshotImage->GetSprite(), manager->LastCapturedScreenshotSprite());
    // This button sends no analytics, unlike the button of the capture view.
    EXPECT_TRUE(analytics.events.empty());
}

}  // namespace
}  // namespace trelk
