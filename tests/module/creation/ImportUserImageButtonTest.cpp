// The imported-photo button against the desktop phone's gallery, the camera service over a real
// creation-zone collider, and real analytics.

#include "module/creation/ImportUserImageButton.h"

#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/InjectGameObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/Camera.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/UiObjects.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/CameraManager.h"
#include "platform/device/DesktopDevice.h"
#include "tests/engine/image/TestImages.h"
#include "tests/module/analytics/AnalyticsTestSupport.h"
#include "tests/module/creation/CreationTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace trelk::testing {
namespace {

using engine::Vector3;

// The fixture builds just what the button needs, without the creation scene: a camera, a zone
// collider, a popup and a container whose analytics and creation tools record what reaches them. A
// test queues a pick on the device's gallery, presses the button, steps the runtime until the
// import ends and then reads the records. The pick has to be queued before the press, and the hit
// under the camera is taken at the press, not when the picture arrives.
class ImportUserImageButtonTest : public ::testing::Test {
protected:
    ImportUserImageButtonTest() {
        // The device comes first because its gallery is bound into the container below.
        device = std::make_unique<platform::DesktopDevice>(folder / "phone");

        camera = engine::GameObject::Create("AR Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<engine::Camera>();
        // The creation zone: a box two metres in front of the camera.
        zone = engine::GameObject::Create("CreationZone");
        zone->SetLayer(CameraManager::CreationZoneLayerIndex);
        zone->GetTransform().SetPosition({0, 0, 2});
        // The box is 0.2 deep and centred at z = 2, so its near face lies at 2 - 0.1 = 1.9, the
        // depth the first test expects.
        zone->AddComponent<engine::BoxCollider>(Vector3::Zero(), Vector3{2, 2, 0.2f});

        context.BindInstance(std::make_unique<AppSettings>());
        context.BindSingle<CameraManager>();
        // Bound under the interface, so the real ArAnalyticsManager sends its events to the
        // recorder that the tests read.
        context.BindInstance<RecordingAnalyticsManager, IAnalyticsManager>(analytics);
        context.BindSingle<ArAnalyticsManager>(engine::Deps<IAnalyticsManager>{});
        context.BindInstance<platform::IGalleryService>(device->Gallery());
        context.BindInstance<RecordingCreationTools, ICreationToolsManager>(tools);
        // The container is built after the last binding and before the button is injected from it.
        context.Build();

        engine::Handle<engine::GameObject> popupRoot = engine::GameObject::Create("Popups");
        engine::Handle<engine::GameObject> popup =
            engine::GameObject::Create("ImagesPermissionDenied", *popupRoot);
        popup->AddComponent<engine::Popup>();
        // Hidden at first, so a popup found visible later was shown by the button's own path.
        popup->SetActive(false);
        popups = popupRoot->AddComponent<engine::PopupManager>();

        button = engine::CreateUiObject("ImportPhoto")->AddComponent<ImportUserImageButton>();
        engine::InjectGameObject(context, button->GetGameObject());
    }
    // The layers are global state; resetting them keeps one test's setup out of the next.
    ~ImportUserImageButtonTest() override { engine::Layers::ResetToDefaults(); }

    // Binary mode keeps PNG bytes from being changed as line ends on some platforms. The stream is
    // closed before the path is returned, so the import finds the whole file.
    std::filesystem::path WritePicture(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Presses, then steps (yielding to the workers) until the import has ended.
    void PressAndWait() {
        button->BaseButton()->Press();
        // The bound turns an import that hangs into a failed assertion. A press that starts no
        // import leaves the loop at once.
        for (int i = 0; i < 2'000'000 && button->IsImporting(); ++i) {
            runtime.Step();
            std::this_thread::yield();
        }
        ASSERT_FALSE(button->IsImporting());
    }
    // Counts how often the picker was opened, cancelled picks included.
    std::size_t Picks() const { return device->Record().Find("gallery", "pick-image").size(); }

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    engine::testing::Runtime runtime;
    std::unique_ptr<platform::DesktopDevice> device;
    engine::Handle<engine::GameObject> camera;
    engine::Handle<engine::GameObject> zone;
    RecordingAnalyticsManager analytics;
    RecordingCreationTools tools;
    // Declared after the runtime, the recorders and the device it refers to, so it is destroyed
    // before them.
    engine::DiContext context{"Creation", nullptr, &runtime.Loop()};
    engine::Handle<engine::PopupManager> popups;
    engine::Handle<ImportUserImageButton> button;
};

// The steps of PressAndWait are written out here because the camera has to move between the press
// and the wait.
TEST_F(ImportUserImageButtonTest, ALargePhotoIsAddedDownscaledWhereTheCameraLookedAtThePress) {
    device->Gallery().QueuePick(WritePicture(
        "big.png", engine::EncodePng(
                       engine::testing::PhotoLikeImage(3000, 1500, engine::PixelFormat::RGB8), 1)));
    button->BaseButton()->Press();
    // A copy taken before a single step has run, so later changes to the button's hit cannot reach
    // it.
    const HitData pressed = button->LastHitData();
    EXPECT_NEAR(pressed.Position.z, 1.9f, 1e-3f) << "the near face of the zone";
    // The user turns away while the picker is open; the photo still goes where they looked.
    camera->GetTransform().SetPosition({0.5f, 0.3f, 0});
    for (int i = 0; i < 2'000'000 && button->IsImporting(); ++i) {
        runtime.Step();
        std::this_thread::yield();
    }
    ASSERT_EQ(tools.images.size(), 1u);
    // Compared for equality: the stored hit is handed on, not computed again from the moved
    // camera.
    EXPECT_EQ(tools.images[0].hitData, pressed);
    const auto& texture = tools.images[0].texture;
    // The longer side is brought to 2048 and the ratio kept: 1500 * 2048 / 3000 = 1024.
    EXPECT_EQ(texture->Width(), 2048);
    EXPECT_EQ(texture->Height(), 1024);
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_TRUE(texture->MipChain());
    EXPECT_FALSE(texture->Linear());
    const auto picks = device->Record().Find("gallery", "pick-image");
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].Subject, "Select an image (image/*)");
}

TEST_F(ImportUserImageButtonTest, APressOutsideTheCreationZoneReportsItAndOpensNoPicker) {
    // Half a turn about y makes the camera look along -z, away from the zone at z = 2.
    camera->GetTransform().SetRotation(engine::Quaternion::Euler(0, 180, 0));
    button->BaseButton()->Press();
    EXPECT_EQ(Picks(), 0u);
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "create_trelk_outside_creatable area");
    // Both missing data and data that is present but empty are accepted.
    EXPECT_FALSE(analytics.events[0].data.has_value() && !analytics.events[0].data->Empty());
}

TEST_F(ImportUserImageButtonTest, ARefusedGalleryShowsItsPopupAndAddsNothing) {
    // The refusal is set before the press, since the import asks for the permission then.
    device->Permissions().SetStatus(platform::Permissions::ReadExternalStorage,
                                    platform::PermissionStatus::Denied);
    engine::ScopedLogCapture log;
    PressAndWait();
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "TRELK UIButtonImportUserImages Permission.Denied"));
    ASSERT_EQ(popups->VisiblePopups().size(), 1u);
    EXPECT_EQ(popups->VisiblePopups()[0]->GetGameObject().Name(), "ImagesPermissionDenied");
    EXPECT_TRUE(tools.images.empty());
}

// A cancelled pick stays silent, while a file that is no image and one with absurd dimensions each
// log an error.
TEST_F(ImportUserImageButtonTest, CancelledPicksAndUnusableFilesAddNothing) {
    namespace png = engine::testing::png;
    // The header declares 20000 by 20000 RGB pixels, 1.2 billion bytes once decoded, while the
    // data chunk stores 16. The file is small, so its declared size is what makes it unusable.
    std::vector<uint8_t> huge = png::Header(20000, 20000, 8, png::Rgb, false);
    const auto idat = png::Chunk("IDAT", png::ZlibStored(std::vector<uint8_t>(16, 0)));
    const auto iend = png::Chunk("IEND", {});
    huge.insert(huge.end(), idat.begin(), idat.end());
    huge.insert(huge.end(), iend.begin(), iend.end());
    const std::filesystem::path files[] = {WritePicture("notes.txt", {'h', 'i'}),
                                           WritePicture("huge.png", huge)};

    // An empty pick stands for the user leaving the picker without a choice.
    device->Gallery().QueuePick(std::nullopt);
    {
        engine::ScopedLogCapture log;
        PressAndWait();
        EXPECT_TRUE(log.Texts().empty()) << "a cancelled pick is not an error";
    }
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        device->Gallery().QueuePick(file);
        // A new capture for each file, so the message must come from this import.
        engine::ScopedLogCapture log;
        PressAndWait();
        EXPECT_TRUE(
            log.Contains(engine::LogLevel::Error, "Couldn't load texture from " + file.string()));
    }
    EXPECT_TRUE(tools.images.empty());
    // The picker opened all three times, so the empty list above does not come from presses that
    // did nothing.
    EXPECT_EQ(Picks(), 3u);
}

}  // namespace
}  // namespace trelk::testing
