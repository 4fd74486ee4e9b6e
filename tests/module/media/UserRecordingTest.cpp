// The user's video recording screen on the real parts: the record button, the progress bar, the
// panels, the popup of the saved video, with the FFmpeg recorder, the simulated phone's gallery
// and the headless GPU.

#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/di/SignalBus.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "module/ar/ARFocalTarget.h"
#include "module/core/CameraManager.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/TrelkConstants.h"
#include "module/media/CameraRecordingManager.h"
#include "module/media/PrototypeVideoRecording.h"
#include "module/media/RecordVideoButton.h"
#include "module/media/RecordingView.h"
#include "module/media/VideoRecorder.h"
#include "module/ui/GenericPopup.h"
#include "platform/device/DesktopDevice.h"
#include "platform/video/Mp4RecorderFactory.h"
#include "platform/video/VideoDecoder.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

namespace trelk {
namespace {

namespace fs = std::filesystem;

// Adds nothing to GenericPopup, so the tests exercise the base popup's own behaviour through a
// concrete type.
class SavedVideoPopup final : public GenericPopup {};

// gtest builds a new fixture object for each test, so the scratch folder, the simulated gallery
// and the signal bus start fresh. The raw pointers are borrowed from scene objects made in SetUp;
// the unique_ptr members own the recorder and what it writes to.
class UserRecordingTest : public engine::testing::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        SignalsInstaller::Install(bus);
        // Room for every frame of a test, however slowly the encoder's worker gets to run.
        platform::Mp4RecorderOptions roomy;
        // The longest recording here is about 30 frames (0.5 s at 60 a second), so the queue
        // cannot fill even if the worker takes nothing from it before the stop.
        roomy.QueueCapacity = 1024;
        encoders = std::make_unique<platform::Mp4RecorderFactory>(scratch.Path() / "cache", roomy);
        device = std::make_unique<platform::DesktopDevice>(scratch.Path() / "phone");
        // The recorder keeps working with the factory and the gallery through raw pointers, so
        // both are built before it and have to outlive it.
        recorder = std::make_unique<VideoRecorder>(bus, encoders.get(), &device->Gallery());

        auto camera = MakeOrthographicCamera(engine::Color(0.2f, 0.3f, 0.8f, 1));
        // The tag goes on before the camera manager is initialized, so that a lookup of the main
        // camera by tag can already find this one.
        camera->GetGameObject().SetTag("MainCamera");
        cameras.Initialize();

        engine::Handle<engine::Canvas> canvas = engine::CreateCanvas("Canvas");
        engine::GameObject& root = canvas->GetGameObject();
        videoPanel = engine::CreateUiObject("VideoPanel", root).Get();
        photoPanel = engine::CreateUiObject("PhotoPanel", root).Get();
        engine::Handle<engine::GameObject> buttonObject =
            engine::CreateUiObject("RecordButton", *videoPanel);
        buttonObject->AddComponent<engine::UiImage>();
        buttonObject->AddComponent<engine::Button>();
        // The Button is already on the object when this component joins it; the tests reach it
        // through BaseButton() and press that, as a finger would.
        button = buttonObject->AddComponent<RecordVideoButton>().Get();
        // Each switching button sits on the panel it leaves: the back button on the photo panel,
        // the photo button on the video panel.
        backButton =
            engine::CreateUiObject("Back", *photoPanel)->AddComponent<engine::Button>().Get();
        photoButton =
            engine::CreateUiObject("Photo", *videoPanel)->AddComponent<engine::Button>().Get();
        // These two are siblings of the panels, not children, so their active flags tell whether
        // recording hid them, whichever panel is showing.
        otherUI = {engine::CreateUiObject("Tools", root).Get(),
                   engine::CreateUiObject("Close", root).Get()};
        bar = engine::CreateUiObject("ProgressBar", root).Get();
        fill = bar->AddComponent<engine::UiImage>().Get();

        engine::Handle<engine::GameObject> manager = engine::CreateUiObject("Recording", root);
        panels = manager->AddComponent<CameraRecordingManager>().Get();
        // The wiring runs from the screen's parts inward: the panels get their objects, the
        // recording gets the panels and the recorder, and the button gets the recording last. A
        // press then travels the other way, from the button through the recording to the recorder
        // and the panels.
        panels->SetElements(videoPanel, photoPanel, button, backButton, photoButton, otherUI);
        recording = manager->AddComponent<PrototypeVideoRecording>().Get();
        recording->SetElements(panels, bar, fill);
        VideoRecordingSettings settings;
        // Half a second is 30 frames at 60 a second, which is what the bar's fill is measured
        // against in the tests below.
        settings.maxRecordingTime = 0.5f;
        settings.videoWidth = 48;
        settings.videoHeight = 64;
        recording->SetCollaborators(cameras, *recorder, settings);
        button->SetRecording(recording);

        engine::Handle<engine::GameObject> popups = engine::CreateUiObject("Popups", root);
        auto& database = *popups->AddComponent<engine::PopupManager>();
        // The popup object takes its name from the PopupName value, and the tests count on the
        // screen opening this one when a save ends.
        engine::Handle<engine::GameObject> popupObject = engine::CreateUiObject(
            std::string(ToString(PopupName::VideoSavedResultPopup)), *popups);
        // Switched off before the popup component is added, so that the popup starts hidden and a
        // later IsVisible() can only come from the screen opening it.
        popupObject->SetActive(false);
        message =
            engine::CreateUiObject("Message", *popupObject)->AddComponent<engine::Text>().Get();
        // This is the success text. The refused-save test expects it to be replaced, the normal
        // one expects it untouched.
        message->SetText("Your video is in the gallery");
        popup = popupObject->AddComponent<SavedVideoPopup>().Get();
        // Only the message element is supplied; the other two are left null because no test here
        // uses them.
        popup->SetElements(message, nullptr, nullptr);
        database.AddPopup(*popup);
    }
    // The recorder goes before the device because it holds a pointer to the device's gallery. The
    // base class tears down last, after the parts that were built on top of it.
    void TearDown() override {
        cameras.Dispose();
        recorder.reset();
        device.reset();
        GpuTest::TearDown();
    }

    // The encoder finishes on its own worker, so the number of frames until a video is saved is
    // not fixed. Waiting on a condition avoids guessing it, and a false result means the limit ran
    // out first.
    bool RunUntil(const std::function<bool()>& done) { return runtime->RunUntil(done, 50'000'000); }
    [[nodiscard]] std::vector<fs::path> TrelkAlbum() const {
        return device->Gallery().AlbumFiles("Trelk");
    }
    // True when both controls are active. Its negation would also hold with one of them still
    // showing, so the test that expects them hidden checks the two separately.
    bool OtherUIVisible() const { return otherUI[0]->ActiveSelf() && otherUI[1]->ActiveSelf(); }

    // Declared first, hence destroyed last: the encoder's cache and the phone's storage are
    // folders inside it.
    platform::testing::ScratchFolder scratch;
    engine::SignalBus bus;
    std::unique_ptr<platform::Mp4RecorderFactory> encoders;
    std::unique_ptr<platform::DesktopDevice> device;
    std::unique_ptr<VideoRecorder> recorder;
    CameraManager cameras;
    engine::GameObject* videoPanel = nullptr;
    engine::GameObject* photoPanel = nullptr;
    RecordVideoButton* button = nullptr;
    engine::Button* backButton = nullptr;
    engine::Button* photoButton = nullptr;
    std::vector<engine::GameObject*> otherUI;
    engine::GameObject* bar = nullptr;
    engine::UiImage* fill = nullptr;
    CameraRecordingManager* panels = nullptr;
    PrototypeVideoRecording* recording = nullptr;
    engine::Text* message = nullptr;
    SavedVideoPopup* popup = nullptr;
};

TEST_F(UserRecordingTest, PressingRecordTwiceSavesOneVideoAndThePopupComesOnceItIsSaved) {
    EXPECT_EQ(recorder->RecordingCamera(), cameras.MainCamera()) << "wired to the main camera";
    EXPECT_FALSE(bar->ActiveSelf());
    EXPECT_EQ(fill->GetFillMethod(), engine::FillMethod::Horizontal);

    button->BaseButton()->Press();
    EXPECT_TRUE(button->IsRecording());
    EXPECT_TRUE(recorder->IsRecording());
    EXPECT_TRUE(bar->ActiveSelf());
    EXPECT_FALSE(otherUI[0]->ActiveSelf());
    EXPECT_FALSE(otherUI[1]->ActiveSelf());
    // Ten frames are 10/60 s, about 0.167 s of the 0.5 s limit, so the bar should stand near 0.33.
    Step(10);
    EXPECT_GT(fill->FillAmount(), 0.3f);

    button->BaseButton()->Press();
    EXPECT_FALSE(button->IsRecording());
    EXPECT_FALSE(bar->ActiveSelf());
    EXPECT_TRUE(OtherUIVisible());
    // The popup waits for the gallery.
    EXPECT_FALSE(popup->IsVisible());
    // No frame has run since the press, so the controls came back within the press itself while
    // the saving is still to come.
    EXPECT_TRUE(TrelkAlbum().empty());
    ASSERT_TRUE(RunUntil([&] { return popup->IsVisible(); }));
    ASSERT_EQ(TrelkAlbum().size(), 1u);
    EXPECT_EQ(message->GetText(), "Your video is in the gallery");
    auto decoder = platform::VideoDecoder::OpenFile(TrelkAlbum()[0]);
    EXPECT_EQ(decoder->Info().Width, 48);
    // Ten frames were stepped; the bound allows for one fewer in the file.
    EXPECT_GE(decoder->Info().FrameCount, 9);

    EXPECT_FALSE(recording->StopPending()) << "the stop has reported";
}

TEST_F(UserRecordingTest, AFullBarStopsByItselfAndBringsTheHiddenControlsBack) {
    button->BaseButton()->Press();
    // Nobody presses the button a second time here, so the end has to come from the time limit.
    ASSERT_TRUE(RunUntil([&] { return !recorder->IsRecording(); }));
    // 0.5 s at 60 frames a second: the bar filled in about 30 frames and stopped the recording.
    EXPECT_NEAR(engine::Time::GetTime(), 0.5, 0.05);
    // The bar is hidden by now but its fill stays at the full value it reached.
    EXPECT_EQ(fill->FillAmount(), 1.0f);
    EXPECT_FALSE(bar->ActiveSelf());
    EXPECT_TRUE(OtherUIVisible());
    EXPECT_FALSE(button->IsRecording());
    ASSERT_TRUE(RunUntil([&] { return popup->IsVisible(); }));
    EXPECT_EQ(TrelkAlbum().size(), 1u);
}

TEST_F(UserRecordingTest, AVideoTheGalleryRefusesShowsThePopupSayingSo) {
    engine::ScopedLogCapture log;
    // Only the gallery's save is made to fail. The recording and its encoding go through normally,
    // so the popup must come from the failed save.
    device->Gallery().SetSaveError("no space left on device");
    button->BaseButton()->Press();
    Step(5);
    button->BaseButton()->Press();
    ASSERT_TRUE(RunUntil([&] { return popup->IsVisible(); }));
    EXPECT_EQ(message->GetText(), PrototypeVideoRecording::SaveFailedMessage);
    EXPECT_TRUE(TrelkAlbum().empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no space left on device"));
}

TEST_F(UserRecordingTest, APressWhileTheLastVideoIsFinishingDoesNotPretendToRecord) {
    button->BaseButton()->Press();
    Step(3);
    button->BaseButton()->Press();
    // Checked with no frame in between, so the finish cannot have been completed yet and the next
    // press surely lands in that state.
    ASSERT_TRUE(recorder->IsFinishing());
    button->BaseButton()->Press();  // refused by the recorder: the screen stays as it was
    EXPECT_FALSE(button->IsRecording());
    EXPECT_FALSE(bar->ActiveSelf());
    EXPECT_TRUE(OtherUIVisible());
    ASSERT_TRUE(RunUntil([&] { return popup->IsVisible(); }));
    // The extra frames give a wrongly started second recording time to show up before the album is
    // counted.
    Step(3);
    EXPECT_EQ(TrelkAlbum().size(), 1u);
}

TEST_F(UserRecordingTest, ThePanelsStartOnVideoAndSwitchWithTheirButtons) {
    EXPECT_TRUE(videoPanel->ActiveSelf());
    EXPECT_FALSE(photoPanel->ActiveSelf());
    photoButton->Press();
    EXPECT_FALSE(videoPanel->ActiveSelf());
    EXPECT_TRUE(photoPanel->ActiveSelf());
    backButton->Press();
    EXPECT_TRUE(videoPanel->ActiveSelf());
    EXPECT_FALSE(photoPanel->ActiveSelf());
}

TEST_F(UserRecordingTest, TheRecordingViewHidesTheFocalTargetWhileItShows) {
    engine::Handle<engine::GameObject> reticle = engine::GameObject::Create("FocalTarget");
    ARFocalTarget& target = *reticle->AddComponent<ARFocalTarget>();
    engine::Handle<engine::GameObject> viewObject = engine::CreateUiObject("RecordingView");
    // Inactive before the view component is added, so that Show below is a real change from hidden
    // to shown.
    viewObject->SetActive(false);
    RecordingView& view = *viewObject->AddComponent<RecordingView>();
    view.SetFocalTarget(&target);
    // The target is checked right after the call, with no frame stepped, so the hiding has to
    // happen within Show itself.
    view.View().Show(true);
    EXPECT_FALSE(reticle->ActiveSelf());
    view.View().Hide(true);
    EXPECT_TRUE(reticle->ActiveSelf());
}

}  // namespace
}  // namespace trelk
