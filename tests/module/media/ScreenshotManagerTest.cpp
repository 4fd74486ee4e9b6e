// ScreenshotManager on the real GPU path (headless Mesa, a 100 x 100 screen), with a real asset
// catalogue for the watermark and the desktop phone's gallery and share sheet.

#include "module/media/ScreenshotManager.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Transform.h"
#include "module/core/TrelkUtils.h"
#include "platform/ar/ArCameraBackground.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionObjects.h"
#include "platform/device/DesktopDevice.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/platform/ar/ArTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace trelk {
namespace {

using engine::Rgba8;
using engine::testing::SameColor;
using Capture = TrelkSignals::Screenshot::RequestScreenshotCaptureSignal;
using CaptureComplete = TrelkSignals::Screenshot::ScreenshotCaptureCompleteSignal;

// Has to equal the album name the manager saves under, because AlbumFiles() looks in this album
// alone.
constexpr std::string_view Album = "Trelk.AR Images";

// 100 x 25: an opaque white left half and a half-transparent blue right half. On the 100-pixel-wide
// screen it becomes 40 x 10 at columns 60..99 and bottom-up rows 30..39.
engine::Image WatermarkPicture() {
    engine::Image picture(100, 25, engine::PixelFormat::RGBA8);
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Scaled to 40 columns, the white half lands on columns 60 to 79 and the blue half on
            // 80 to 99, which is where the tests sample.
            picture.SetPixel(x, y, x < 50 ? Rgba8{255, 255, 255, 255} : Rgba8{0, 0, 255, 128});
        }
    }
    return picture;
}

// Drives one manager directly over a bus of its own: a test fires a capture request, steps frames
// until the completion is counted, and then passes the photo to the save, share or watermark
// calls. Those return tasks that need both frames and real time, which Await supplies. The results
// are read back as files from the phone's album, from its share folder or from its record. The
// manager keeps raw pointers to the catalogue and the phone, so both are built before it and
// released after it.
class ScreenshotManagerTest : public engine::testing::GpuTest {
protected:
    // The watermark file and the catalogue naming it must be on disk before the AssetCatalog is
    // made. The key in the JSON is the one MakeManager puts in the settings. Both signals are
    // declared before anything subscribes to them.
    void SetUp() override {
        GpuTest::SetUp();
        std::filesystem::create_directories(folder / "pack");
        engine::SavePngFile(folder / "pack" / "Watermark.png", WatermarkPicture());
        std::ofstream(folder / "pack" / "catalog.json") << nlohmann::json{
            {"format", 1},
            {"bundles", nlohmann::json::array()},
            {"entries",
             {{{"key", "Watermark"},
               {"type", "texture"},
               {"file", "Watermark.png"}}}}}.dump();
        TrelkUtils::SetTemporaryCachePath(folder / "cache");
        catalog = std::make_unique<engine::AssetCatalog>(engine::AssetCatalogSettings{
            .CatalogFolder = folder / "pack", .CacheFolder = {}, .RemoteBaseUrl = {}});
        device = std::make_unique<platform::DesktopDevice>(folder / "phone");
        bus.DeclareSignal<Capture>(engine::MissingSubscriberPolicy::Required);
        bus.DeclareSignal<CaptureComplete>(engine::MissingSubscriberPolicy::Optional);
        completions = bus.Subscribe<CaptureComplete>([this] { ++completed; });
        manager = MakeManager(&device->Gallery(), &device->ShareSheet());
        camera = MakeOrthographicCamera();
    }
    // The manager is disposed and freed before the device and catalogue it points to. The check
    // covers a SetUp that stopped before making one.
    void TearDown() override {
        if (manager) {
            manager->Dispose();
        }
        manager.reset();
        device.reset();
        catalog.reset();
        GpuTest::TearDown();
    }

    // Null services stand for a phone that lacks them. The caller owns the result and must call
    // Dispose on it, as TearDown does for the fixture's manager.
    std::unique_ptr<ScreenshotManager> MakeManager(platform::IGalleryService* gallery,
                                                   platform::IShareSheet* share) {
        auto made = std::make_unique<ScreenshotManager>(bus, ScreenshotManagerSettings{"Watermark"},
                                                        catalog.get(), gallery, share);
        made->Initialize();
        return made;
    }

    // Steps frames, yielding between them, until `done`: workers need real time.
    bool StepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2'000'000 && !done(); ++i) {
            Step();
            std::this_thread::yield();
        }
        return done();
    }
    // Moves the result out, so a task can be awaited once. It uses EXPECT because a fatal ASSERT
    // cannot be used in a function that returns a value.
    template <typename T>
    T Await(engine::Task<T>& task) {
        EXPECT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
        return std::move(task).Result();
    }

    // Compares with the count before the request, so each call waits for a new completion, not an
    // earlier one.
    void TakePhoto() {
        const int before = completed;
        bus.Fire(Capture{});
        ASSERT_TRUE(StepUntil([&] { return completed > before; }));
    }

    std::vector<std::filesystem::path> AlbumFiles() {
        return device->Gallery().AlbumFiles(std::string(Album));
    }

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    std::unique_ptr<engine::AssetCatalog> catalog;
    std::unique_ptr<platform::DesktopDevice> device;
    engine::SignalBus bus;
    engine::Connection completions;
    int completed = 0;
    std::unique_ptr<ScreenshotManager> manager;
    engine::Handle<engine::Camera> camera;
};

TEST_F(ScreenshotManagerTest, CaptureReadsTheScreenAtTheEndOfTheFrameItWasAskedIn) {
    // The test positions work out at ten pixels to a unit, so three units below the centre is row
    // 50 - 30 = 20, counted from the bottom.
    MakeSprite(SolidSprite({220, 30, 40, 255}), {0, -3, 0});
    Step();
    bus.Fire(Capture{});
    EXPECT_EQ(completed, 0) << "the capture waits for the frame to be drawn";
    Step();
    // Exactly one frame completes the request.
    ASSERT_EQ(completed, 1);
    const auto& shot = manager->LastCapturedScreenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Width(), ScreenWidth);
    EXPECT_EQ(shot->Height(), ScreenHeight);
    EXPECT_TRUE(SameColor(shot->GetPixel(50, 20), {220, 30, 40, 255}));
    EXPECT_TRUE(SameColor(shot->GetPixel(5, 90), {0, 0, 0, 255}));
    ASSERT_TRUE(manager->LastCapturedScreenshotSprite());
    // The sprite wraps the captured texture itself, not a copy of it.
    EXPECT_EQ(manager->LastCapturedScreenshotSprite()->GetTexture(), shot);
}

TEST_F(ScreenshotManagerTest, ASecondCaptureDestroysTheFirst) {
    engine::Handle<engine::GameObject> sticker =
        MakeSprite(SolidSprite({0, 200, 0, 255}), {0, 0, 0});
    TakePhoto();
    // Copied by value, not by reference: the shared pointer keeps the object alive so that
    // IsDestroyed() can still be asked after the manager has dropped it.
    const std::shared_ptr<engine::Texture2D> first = manager->LastCapturedScreenshot();
    // Held weakly, so it expires only if the manager lets go of the old sprite.
    const std::weak_ptr<engine::Sprite> firstSprite = manager->LastCapturedScreenshotSprite();
    // Three units to the right is 30 pixels, from column 50 to 80, so the second photo can be told
    // from the first.
    sticker->GetTransform().SetPosition({3, 0, 0});
    TakePhoto();
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_TRUE(firstSprite.expired());
    const auto& second = manager->LastCapturedScreenshot();
    ASSERT_NE(second, first);
    EXPECT_TRUE(SameColor(second->GetPixel(80, 50), {0, 200, 0, 255}));
    EXPECT_TRUE(SameColor(second->GetPixel(50, 50), {0, 0, 0, 255}));
}

TEST_F(ScreenshotManagerTest, SavesAreWatermarkedPngsNamedByTicksAndFramesRunWhileTheyAreWritten) {
    TakePhoto();
    const std::shared_ptr<engine::Texture2D> shot = manager->LastCapturedScreenshot();
    // Read before the saves start, which makes it a lower bound for the ticks in both file names.
    const std::int64_t before = ScreenshotManager::LocalTicks(std::chrono::system_clock::now());
    engine::Task<bool> first = manager->SaveImageToDeviceAsync(shot, true);
    // Started before the first save has finished and with no frame between them, so the two names
    // are requested almost at the same moment and must still differ.
    engine::Task<bool> second = manager->SaveImageToDeviceAsync(shot, true);
    const int64_t startFrame = engine::Time::FrameCount();
    // The call returns with the work still pending; a save done on the spot would hold up the
    // frame.
    EXPECT_FALSE(first.IsCompleted());
    EXPECT_TRUE(Await(first));
    EXPECT_TRUE(Await(second));
    EXPECT_GT(engine::Time::FrameCount(), startFrame);

    const auto files = AlbumFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].filename(), files[1].filename());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string stem = file.stem().string();
        EXPECT_EQ(file.extension(), ".png");
        // The stem must be digits alone, or stoll would stop at the first other character and hide
        // a malformed name.
        ASSERT_EQ(stem.find_first_not_of("0123456789"), std::string::npos);
        const std::int64_t ticks = std::stoll(stem);
        EXPECT_GE(ticks, before);
        // A tick is 100 ns, so a second has 10,000,000 of them and the limit is 600,000,000.
        EXPECT_LT(ticks - before, std::int64_t{60} * 10'000'000);  // within the minute

        const engine::Image saved = engine::LoadImageFile(file);
        ASSERT_EQ(saved.Width(), ScreenWidth);
        // Column 65, row 35 is in the white half. Column 95 is in the blue half, which over black
        // gives 255 * 128 / 255 = 128. Column 59 and row 40 are the first ones outside the stamp
        // on the left and above, and stay black.
        EXPECT_EQ(saved.GetPixel(65, 35), (Rgba8{255, 255, 255, 255}));
        EXPECT_TRUE(SameColor(saved.GetPixel(95, 35), {0, 0, 128, 255}, 1));
        EXPECT_EQ(saved.GetPixel(59, 35), (Rgba8{0, 0, 0, 255}));
        EXPECT_EQ(saved.GetPixel(65, 40), (Rgba8{0, 0, 0, 255}));
    }
    // The last capture itself is never stamped.
    EXPECT_EQ(shot->GetPixel(65, 35), (Rgba8{0, 0, 0, 255}));

    engine::Task<bool> plain = manager->SaveImageToDeviceAsync(shot, false);
    EXPECT_TRUE(Await(plain));
    const auto all = AlbumFiles();
    ASSERT_EQ(all.size(), 3u);
    // Relies on the album listing the newest file last, so that index 2 is the save made without
    // the watermark.
    EXPECT_EQ(engine::LoadImageFile(all[2]).GetPixel(65, 35), (Rgba8{0, 0, 0, 255}));
}

TEST_F(ScreenshotManagerTest, RefusedOrFailedSavesReportFalseAndWriteNothing) {
    TakePhoto();
    const auto shot = manager->LastCapturedScreenshot();
    {
        engine::ScopedLogCapture log;
        device->Permissions().SetStatus(platform::Permissions::WriteExternalStorage,
                                        platform::PermissionStatus::Denied);
        engine::Task<bool> refused = manager->SaveImageToDeviceAsync(shot, true);
        EXPECT_FALSE(Await(refused));
        EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "")) << "a refusal is not an error";
    }
    {
        engine::ScopedLogCapture log;
        // Permission is given back first, so the failure that follows comes from the gallery's
        // write and not from another refusal.
        device->Permissions().SetStatus(platform::Permissions::WriteExternalStorage,
                                        platform::PermissionStatus::Granted);
        device->Gallery().SetSaveError("No space left on device");
        engine::Task<bool> failed = manager->SaveImageToDeviceAsync(shot, true);
        EXPECT_FALSE(Await(failed));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "No space left on device"));
    }
    // Neither the refused nor the failed save may leave a file behind, not even a partial one.
    EXPECT_TRUE(AlbumFiles().empty());

    engine::ScopedLogCapture log;
    // The catalogue is still supplied, so the missing gallery and share sheet are the only
    // difference from the fixture's manager.
    auto withoutGallery = MakeManager(nullptr, nullptr);
    engine::Task<bool> nowhere = withoutGallery->SaveImageToDeviceAsync(shot, true);
    EXPECT_FALSE(Await(nowhere));
    engine::Task<bool> noSheet = withoutGallery->ShareImageAsync(shot, true);
    EXPECT_FALSE(Await(noSheet));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no gallery"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no share sheet"));
    withoutGallery->Dispose();
}

TEST_F(ScreenshotManagerTest, ShareHandsOverAWatermarkedImagePngAndIsTrueOnlyWhenShared) {
    TakePhoto();
    const auto shot = manager->LastCapturedScreenshot();
    const std::pair<platform::ShareResult, bool> cases[] = {
        {platform::ShareResult::Shared, true},
        {platform::ShareResult::NotShared, false},
        {platform::ShareResult::Unknown, false}};
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(std::string(platform::ToString(answer)));
        device->ShareSheet().SetAnswer(answer);
        engine::Task<bool> sharing = manager->ShareImageAsync(shot, true);
        EXPECT_EQ(Await(sharing), expected);
    }
    const auto shares = device->Record().Find("share", "share");
    // The sheet was opened in each of the three cases, whatever it answered.
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_EQ(std::filesystem::path(shares[0].Subject).filename(), "Image.png");
    // The file lies one folder below the cache path, as in cache/x/Image.png, so two parents up is
    // the cache itself.
    EXPECT_EQ(std::filesystem::path(shares[0].Subject).parent_path().parent_path(),
              folder / "cache");
    // The sheet keeps its own numbered copies, so the first share is still there to read after the
    // later ones.
    const engine::Image handed =
        engine::LoadImageFile(device->ShareSheet().SharedFolder() / "001-Image.png");
    EXPECT_EQ(handed.GetPixel(65, 35), (Rgba8{255, 255, 255, 255}));
}

TEST_F(ScreenshotManagerTest, ACaptureTooSmallForTheWatermarkIsCopiedUnstamped) {
    auto tiny = std::make_shared<engine::Texture2D>(90, 40);
    engine::Image black(90, 40, engine::PixelFormat::RGBA8);
    black.Fill({0, 0, 0, 255});
    tiny->SetPixels(black);
    // Waits until the watermark has loaded; otherwise the missing stamp could be due to the
    // loading and not to the size.
    engine::Task<void> loading = manager->WatermarkReady();
    ASSERT_TRUE(StepUntil([&] { return loading.IsCompleted(); }));
    engine::ScopedLogCapture log;
    const std::shared_ptr<engine::Texture2D> copy = manager->WatermarkScreenshot(*tiny);
    // The caller gets a new texture even when nothing is stamped, so it can treat the result alike
    // in both cases.
    ASSERT_NE(copy, tiny);
    EXPECT_EQ(copy->GetImage(), black);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "has no room for the watermark"));
}

TEST_F(ScreenshotManagerTest, TicksCountLocalTimeFromYearOne) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because the text getenv points to may change when setenv replaces the
    // variable. The pointer serves afterwards only to tell whether TZ was set.
    const std::string previous = saved != nullptr ? saved : "";
    const auto epoch = std::chrono::system_clock::time_point{};
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again; it is repeated after each change.
    tzset();
    // Ticks are 100 ns steps from the start of year 1. The 719,162 days up to 1970 times
    // 864,000,000,000 ticks a day give this number, and one microsecond adds 10.
    EXPECT_EQ(ScreenshotManager::LocalTicks(epoch), 621'355'968'000'000'000);
    EXPECT_EQ(ScreenshotManager::LocalTicks(epoch + std::chrono::microseconds(1)),
              621'355'968'000'000'010);
    // POSIX writes the offset with the sign reversed, so UTC-2 is ahead of UTC. Two hours are
    // 7,200 s * 10,000,000 = 72,000,000,000 ticks.
    setenv("TZ", "UTC-2", 1);  // two hours east of Greenwich
    tzset();
    EXPECT_EQ(ScreenshotManager::LocalTicks(epoch), 621'355'968'000'000'000 + 72'000'000'000);
    if (saved != nullptr) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        // An unset TZ is not the same as an empty one, so it is removed rather than set to an
        // empty text.
        unsetenv("TZ");
    }
    tzset();
}

// The plain camera picture: the room where the photo shows a sticker in front of it.
TEST_F(ScreenshotManagerTest, TheRawCameraImageHoldsTheRoomWhereTheStickerStands) {
    // The session objects below bring their own camera, which takes the place of the fixture's.
    engine::Object::DestroyImmediate(engine::Handle<engine::GameObject>(&camera->GetGameObject()));
    const platform::SimulatedRoom room = platform::testing::LivingRoom();
    platform::SimulatedArDeviceOptions options;
    options.StartPose = platform::testing::Viewpoint(room, "Door");
    platform::SimulatedArDevice arDevice(room, options);
    platform::ArSessionObjects objects = platform::CreateArSessionObjects();
    objects.session->SetDevice(&arDevice);
    // Runs a frame with the device attached before the camera's pose is read to place the sticker.
    Step();
    engine::Transform& eye = objects.camera->GetTransform();
    // One unit straight ahead, turned like the camera and scaled to a tenth, the sticker covers
    // the centre pixel.
    engine::Handle<engine::GameObject> sticker =
        MakeSprite(SolidSprite({255, 0, 255, 255}), eye.Position() + eye.Forward() * 1.0f);
    sticker->GetTransform().SetRotation(eye.Rotation());
    sticker->GetTransform().SetLocalScale({0.1f, 0.1f, 0.1f});
    Step();
    // Read from the device's own camera target, this is the room without the sticker, and the
    // reference for the raw picture.
    const engine::Image room50 = engine::ReadPixels(arDevice.CameraTarget().get());
    TakePhoto();
    // Shows that the sticker really hides the centre in an ordinary photo; otherwise its absence
    // from the raw picture would prove nothing.
    EXPECT_TRUE(SameColor(manager->LastCapturedScreenshot()->GetPixel(50, 50), {255, 0, 255, 255}));

    engine::Task<std::shared_ptr<engine::Texture2D>> reading = manager->GetRawCameraImage(
        objects.camera->GetComponent<platform::ArCameraBackground>()->GetMaterial());
    const std::shared_ptr<engine::Texture2D> raw = Await(reading);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->Format(), engine::TextureFormat::RGB24);
    EXPECT_TRUE(raw->MipChain());
    EXPECT_EQ(raw->Width(), ScreenWidth);
    EXPECT_EQ(raw->Height(), ScreenHeight);
    EXPECT_TRUE(SameColor(raw->GetPixel(50, 50), room50.GetPixel(50, 50)))
        << raw->GetPixel(50, 50) << " vs " << room50.GetPixel(50, 50);
    // The wide tolerance of 40 rules out even a colour near the sticker's magenta.
    EXPECT_FALSE(SameColor(raw->GetPixel(50, 50), {255, 0, 255, 255}, 40));
    // Reading the camera image must not leave a render texture active, or later drawing could end
    // up in it.
    EXPECT_EQ(engine::RenderTexture::Active(), nullptr);
}

}  // namespace
}  // namespace trelk
