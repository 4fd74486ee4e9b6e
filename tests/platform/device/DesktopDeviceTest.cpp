/*
 * Runs a simulated phone's gallery, share sheet, permissions, location and browser against a
 * scratch folder and an engine runtime stepped by hand. A test scripts the answers first, then
 * calls a service and, where that returns a task, steps frames until it is done. The outcome is
 * read from the returned result, from the files on disk and from the device's record of actions.
 * The services are linked through the device, so a permission set in one changes what saving,
 * picking and location do. The last tests feed such answers in as JSON.
 */
#include "engine/base/Time.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Runtime.h"
#include "platform/device/DesktopDevice.h"
#include "platform/device/DesktopDeviceScript.h"
#include "tests/engine/image/TestImages.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

class DesktopDeviceTest : public ::testing::Test {
protected:
    // The device gets its own "phone" subfolder. Files that a test puts directly under the scratch
    // folder are therefore outside the device, like those of another app.
    DesktopDeviceTest() { device = std::make_unique<DesktopDevice>(folder / "phone"); }
    ~DesktopDeviceTest() override {
        // The device goes before the runtime, whose teardown unwinds what still waits.
        device.reset();
    }

    // Steps frames, yielding between them, until the task is done: workers need real time. The
    // limit only keeps a broken test from hanging.
    template <typename T>
    T Await(engine::Task<T>& task) {
        // Each turn runs one frame, in which finished work can reach the main thread. The result
        // is moved out of the task at the end, so a task is awaited only once.
        for (int i = 0; i < 2'000'000 && !task.IsCompleted(); ++i) {
            runtime.Step();
            std::this_thread::yield();
        }
        EXPECT_TRUE(task.IsCompleted());
        return std::move(task).Result();
    }

    // Stream buffer iterators read raw bytes, so bytes that look like white space are kept. A file
    // that cannot be opened gives an empty list.
    static Bytes ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The folders are created first because opening a stream does not create them. The temporary
    // stream closes at the end of the statement, so the file is complete on return.
    void WriteFile(const std::filesystem::path& path, const Bytes& bytes) const {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // The folder path below is initialised from this member, so the order of the two matters.
    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    engine::testing::Runtime runtime;
    std::unique_ptr<DesktopDevice> device;
};

// ---- gallery: saving ----

TEST_F(DesktopDeviceTest, SavedImageLandsInItsAlbumFolderAfterTheCallReturns) {
    // The permission is settled within the call, while the outcome of the write arrives later
    // through the task.
    GallerySave save = device->Gallery().SaveImage({1, 2, 3}, "Trelk.AR Images", "42.png");
    EXPECT_EQ(save.Permission, PermissionStatus::Granted);
    // The write happens off the main thread: nothing is done yet when the call returns.
    EXPECT_FALSE(save.Result.IsCompleted());

    const GallerySaveResult result = Await(save.Result);
    ASSERT_TRUE(result.Success) << result.Error;
    const std::filesystem::path expected =
        folder / "phone" / "Albums" / "Trelk.AR Images" / "42.png";
    EXPECT_EQ(result.Path, expected);
    EXPECT_EQ(ReadFile(expected), (Bytes{1, 2, 3}));
    const auto saves = device->Record().Find("gallery", "save-image");
    ASSERT_EQ(saves.size(), 1u);
    // The record names a save by album and file, joined with a slash.
    EXPECT_EQ(saves[0].Subject, "Trelk.AR Images/42.png");
    EXPECT_EQ(saves[0].Outcome, "saved");
}

TEST_F(DesktopDeviceTest, SavingANameTwiceKeepsBothFiles) {
    GallerySave first = device->Gallery().SaveImage({1}, "Album", "photo.png");
    // Started before the first save is awaited, so the two compete for the same name while neither
    // file need exist yet.
    GallerySave second = device->Gallery().SaveImage({2}, "Album", "photo.png");
    const GallerySaveResult a = Await(first.Result);
    const GallerySaveResult b = Await(second.Result);
    ASSERT_TRUE(a.Success && b.Success);
    EXPECT_NE(a.Path, b.Path);
    EXPECT_EQ(device->Gallery().AlbumFiles("Album").size(), 2u);
    // One byte in each file and different content together prove that neither save overwrote the
    // other.
    EXPECT_EQ(ReadFile(a.Path).size() + ReadFile(b.Path).size(), 2u);
    EXPECT_NE(ReadFile(a.Path), ReadFile(b.Path));
}

TEST_F(DesktopDeviceTest, SaveWithoutStoragePermissionWritesNothing) {
    // One row holds the permission before the save, the answer the user would give to a prompt,
    // and the permission the save must report.
    struct Case {
        PermissionStatus status;
        PermissionStatus promptAnswer;
        PermissionStatus expected;
    };
    // In the first row the prompt would be granted, but a permission already denied is never asked
    // about, so the save stays refused.
    const Case cases[] = {
        {PermissionStatus::Denied, PermissionStatus::Granted, PermissionStatus::Denied},
        {PermissionStatus::ShouldAsk, PermissionStatus::Denied, PermissionStatus::Denied},
        {PermissionStatus::ShouldAsk, PermissionStatus::Granted, PermissionStatus::Granted},
    };
    // The album is not cleared between rows, so the expected number of files is a running total;
    // only the last row adds one.
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.status)) + " then " +
                     std::string(ToString(c.promptAnswer)));
        device->Permissions().SetStatus(Permissions::WriteExternalStorage, c.status);
        device->Permissions().SetPromptAnswer(Permissions::WriteExternalStorage, c.promptAnswer);
        GallerySave save = device->Gallery().SaveImage({7}, "Album", "x.png");
        EXPECT_EQ(save.Permission, c.expected);
        const GallerySaveResult result = Await(save.Result);
        EXPECT_EQ(result.Success, c.expected == PermissionStatus::Granted);
        saved += result.Success ? 1 : 0;
        EXPECT_EQ(device->Gallery().AlbumFiles("Album").size(), static_cast<std::size_t>(saved));
    }
    // Only the two rows that start as ShouldAsk lead to a prompt.
    EXPECT_EQ(device->Record().Find("permissions", "prompt").size(), 2u);
}

TEST_F(DesktopDeviceTest, NamesThatLeaveTheirFolderAreRefused) {
    // Covers parent steps, subfolders, backslashes, empty names and an absolute path, in the album
    // or in the file name.
    const std::pair<std::string, std::string> cases[] = {
        {"../outside", "a.png"}, {"Album", "../a.png"}, {"Album", "sub/a.png"}, {"..", "a.png"},
        {"Album", ""},           {"", "a.png"},         {"Album", "a\\b.png"},  {"/tmp", "a.png"},
    };
    for (const auto& [album, name] : cases) {
        SCOPED_TRACE(album + " | " + name);
        GallerySave save = device->Gallery().SaveImage({1}, album, name);
        // A refused name does not throw: the call still returns a task, and the reason is in its
        // result.
        const GallerySaveResult result = Await(save.Result);
        EXPECT_FALSE(result.Success);
        EXPECT_NE(result.Error.find("not a plain name"), std::string::npos) << result.Error;
    }
    // These are the places the names would have reached if simply joined: Albums/../outside is
    // phone/outside, Albums/Album/../a.png is Albums/a.png, and Albums/../a.png is phone/a.png.
    EXPECT_FALSE(std::filesystem::exists(folder / "phone" / "outside"));
    EXPECT_FALSE(std::filesystem::exists(folder / "phone" / "Albums" / "a.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "phone" / "a.png"));
}

TEST_F(DesktopDeviceTest, ScriptedSaveErrorFailsTheSaveAndLeavesNoFile) {
    // The scripted text comes back word for word as the error, and the album must not keep a
    // partial file.
    device->Gallery().SetSaveError("No space left on device");
    GallerySave save = device->Gallery().SaveImage({1}, "Album", "a.png");
    const GallerySaveResult result = Await(save.Result);
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Error, "No space left on device");
    EXPECT_TRUE(device->Gallery().AlbumFiles("Album").empty());
}

TEST_F(DesktopDeviceTest, SavedVideoIsACopy) {
    const std::filesystem::path source = folder / "cache" / "clip.mp4";
    WriteFile(source, {9, 8, 7});
    GallerySave save = device->Gallery().SaveVideo(source, "Trelk", "clip.mp4");
    const GallerySaveResult result = Await(save.Result);
    ASSERT_TRUE(result.Success) << result.Error;
    EXPECT_EQ(ReadFile(result.Path), (Bytes{9, 8, 7}));
    // The source must survive, since the caller still owns its cached clip.
    EXPECT_TRUE(std::filesystem::exists(source));

    // A source that does not exist fails through the result as well and leaves the album's count
    // at one.
    GallerySave missing = device->Gallery().SaveVideo(folder / "nothing.mp4", "Trelk", "b.mp4");
    EXPECT_FALSE(Await(missing.Result).Success);
    EXPECT_EQ(device->Gallery().AlbumFiles("Trelk").size(), 1u);
}

// ---- gallery: picking and loading ----

TEST_F(DesktopDeviceTest, PicksAnswerInOrderAndCancelWhenNothingIsScripted) {
    // Picks are answered from a queue, first in, first out. An entry without a path stands for a
    // user who cancels.
    device->Gallery().QueuePick(folder / "a.jpg");
    device->Gallery().QueuePick(std::nullopt);

    GalleryPick first = device->Gallery().PickImage("Select an image", "image/*");
    EXPECT_EQ(first.Permission, PermissionStatus::Granted);
    EXPECT_FALSE(first.Result.IsCompleted());
    // The scripted path is handed back although no such file was created: picking does not open
    // the file, loading does.
    EXPECT_EQ(Await(first.Result), folder / "a.jpg");
    GalleryPick second = device->Gallery().PickImage("Select an image", "image/*");
    EXPECT_EQ(Await(second.Result), std::nullopt);
    // The queue is empty by now, which counts as cancelling too, so an unscripted pick cannot hang
    // a test.
    GalleryPick third = device->Gallery().PickImage("Select an image", "image/*");
    EXPECT_EQ(Await(third.Result), std::nullopt);

    device->Permissions().SetStatus(Permissions::ReadExternalStorage, PermissionStatus::Denied);
    // A pick is queued on purpose: the empty answer below can then only come from the denied
    // permission.
    device->Gallery().QueuePick(folder / "b.jpg");
    GalleryPick refused = device->Gallery().PickImage("Select an image", "image/*");
    EXPECT_EQ(refused.Permission, PermissionStatus::Denied);
    EXPECT_EQ(Await(refused.Result), std::nullopt);

    const auto picks = device->Record().Find("gallery", "pick-image");
    // The refused pick is recorded as well, so the record shows every attempt and not just the
    // successful ones.
    ASSERT_EQ(picks.size(), 4u);
    EXPECT_EQ(picks[0].Subject, "Select an image (image/*)");
    EXPECT_EQ(picks[1].Outcome, "cancelled");
    EXPECT_EQ(picks[3].Outcome, "denied");
}

// The longer side is brought down to the limit and the other follows in proportion: 3000 x 1500 is
// scaled by 2048 / 3000 to 2048 x 1024.
TEST_F(DesktopDeviceTest, LoadedImageIsDownscaledToTheLargestSideAndKeepsItsAspect) {
    const engine::Image photo =
        engine::testing::PhotoLikeImage(3000, 1500, engine::PixelFormat::RGB8);
    const std::filesystem::path path = folder / "big.png";
    WriteFile(path, engine::EncodePng(photo, 1));

    engine::Task<GalleryImageLoad> loading =
        device->Gallery().LoadImageAtPath(path, 2048, true, false);
    const GalleryImageLoad load = Await(loading);
    ASSERT_TRUE(load.Texture) << load.Error;
    EXPECT_EQ(load.Texture->Width(), 2048);
    EXPECT_EQ(load.Texture->Height(), 1024);
    EXPECT_TRUE(load.Texture->IsReadable());
    EXPECT_TRUE(load.Texture->MipChain());
    EXPECT_FALSE(load.Texture->Linear());
    // The texture format follows the picture: three channels give RGB24 here, and the picture with
    // alpha below gives RGBA32.
    EXPECT_EQ(load.Texture->Format(), engine::TextureFormat::RGB24);

    // A small picture keeps its size.
    WriteFile(folder / "small.png",
              engine::EncodePng(engine::testing::NoiseImage(30, 20, engine::PixelFormat::RGBA8)));
    engine::Task<GalleryImageLoad> small =
        device->Gallery().LoadImageAtPath(folder / "small.png", 2048, false, false);
    const GalleryImageLoad smallLoad = Await(small);
    ASSERT_TRUE(smallLoad.Texture) << smallLoad.Error;
    EXPECT_EQ(smallLoad.Texture->Width(), 30);
    EXPECT_EQ(smallLoad.Texture->Format(), engine::TextureFormat::RGBA32);
    // The noise image is generated a second time and compared as a whole, so a picture below the
    // limit must come through without any resampling.
    EXPECT_EQ(smallLoad.Texture->GetImage(),
              engine::testing::NoiseImage(30, 20, engine::PixelFormat::RGBA8));
}

TEST_F(DesktopDeviceTest, FilesThatAreNotUsablePicturesFailToLoad) {
    namespace png = engine::testing::png;
    // A valid header asking for 20000 x 20000 pixels: refused before anything is allocated.
    Bytes huge = png::Header(20000, 20000, 8, png::Rgb, false);
    // Sixteen stored bytes stand in for the 1.2 billion that 20000 x 20000 pixels need at three
    // bytes each, which keeps the test file tiny.
    const Bytes idat = png::Chunk("IDAT", png::ZlibStored(Bytes(16, 0)));
    const Bytes iend = png::Chunk("IEND", {});
    huge.insert(huge.end(), idat.begin(), idat.end());
    huge.insert(huge.end(), iend.begin(), iend.end());
    const std::pair<std::string, Bytes> cases[] = {
        {"notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"huge.png", huge},
        {"empty.jpg", Bytes{}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteFile(folder / name, bytes);
        engine::Task<GalleryImageLoad> loading =
            device->Gallery().LoadImageAtPath(folder / name, 2048, true, false);
        const GalleryImageLoad load = Await(loading);
        // Failure is reported as a null texture with a text, never as an exception, so a caller
        // has to check the texture before using it.
        EXPECT_EQ(load.Texture, nullptr);
        EXPECT_FALSE(load.Error.empty());
    }
    engine::Task<GalleryImageLoad> missing =
        device->Gallery().LoadImageAtPath(folder / "missing.png", 2048, true, false);
    EXPECT_EQ(Await(missing).Texture, nullptr);
}

// ---- share sheet ----

TEST_F(DesktopDeviceTest, ShareAnswersAsScriptedAndKeepsACopyOfWhatWasHandedOver) {
    const std::filesystem::path file = folder / "cache" / "Image.png";
    WriteFile(file, {5, 5});
    // The flag tells whether the file counts as handed over. An unknown outcome does, since the
    // other app may have received it.
    const std::pair<ShareResult, bool> cases[] = {
        {ShareResult::Shared, true}, {ShareResult::NotShared, false}, {ShareResult::Unknown, true}};
    // The folder is not emptied between rows, so the expected totals are 1, 1 and 2.
    std::size_t copies = 0;
    for (const auto& [answer, handedOver] : cases) {
        SCOPED_TRACE(std::string(ToString(answer)));
        device->ShareSheet().SetAnswer(answer);
        engine::Task<ShareResult> sharing = device->ShareSheet().Share({file, {}, {}});
        EXPECT_FALSE(sharing.IsCompleted());
        EXPECT_EQ(Await(sharing), answer);
        copies += handedOver ? 1 : 0;
        std::size_t found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(
                 device->ShareSheet().SharedFolder(), std::filesystem::directory_options::none)) {
            // Each copy must hold the bytes of the shared file, not merely exist.
            EXPECT_EQ(ReadFile(entry.path()), (Bytes{5, 5}));
            ++found;
        }
        EXPECT_EQ(found, copies);
    }
    device->ShareSheet().SetAnswer(ShareResult::Shared);
    // The scripted answer is Shared, but a file that is not there cannot be handed over, so the
    // result is NotShared all the same.
    engine::Task<ShareResult> missing = device->ShareSheet().Share({folder / "gone.png", {}, {}});
    EXPECT_EQ(Await(missing), ShareResult::NotShared);
}

// ---- permissions ----

TEST_F(DesktopDeviceTest, RequestIsRecordedWhenAskedAndAnsweredInALaterFrame) {
    DesktopPermissionService& permissions = device->Permissions();
    permissions.SetStatus(Permissions::AccessFineLocation, PermissionStatus::ShouldAsk);
    permissions.SetPromptAnswer(Permissions::AccessFineLocation, PermissionStatus::Granted);
    runtime.Step();
    // The frame is noted before the request, because the record must carry the frame of the
    // question and not the later one of the answer.
    const int64_t askedIn = engine::Time::FrameCount();
    engine::Task<PermissionStatus> request =
        permissions.Request(std::string(Permissions::AccessFineLocation));
    EXPECT_FALSE(request.IsCompleted());
    EXPECT_EQ(Await(request), PermissionStatus::Granted);
    // The answer to the prompt becomes the permission's status, so later checks see it without
    // asking again.
    EXPECT_EQ(permissions.Check(Permissions::AccessFineLocation), PermissionStatus::Granted);
    const auto requests = device->Record().Find("permissions", "request");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Frame, askedIn);
    EXPECT_EQ(requests[0].Outcome, "granted");

    // Denied for good: no prompt, the answer stays.
    permissions.SetStatus(Permissions::Camera, PermissionStatus::Denied);
    engine::Task<PermissionStatus> denied = permissions.Request(std::string(Permissions::Camera));
    EXPECT_EQ(Await(denied), PermissionStatus::Denied);
    // A permission nobody has configured counts as denied.
    EXPECT_EQ(permissions.Check("android.permission.SOMETHING_ELSE"), PermissionStatus::Denied);
}

// ---- location ----

TEST_F(DesktopDeviceTest, LocationIsEnabledWhileTheSwitchIsOnAndThePermissionHeld) {
    DesktopLocationService& location = device->Location();
    // A new device starts with the switch on and the permission granted, so tests that do not care
    // about location access need no setup.
    EXPECT_TRUE(location.IsEnabledByUser());
    location.SetLocationSwitch(false);
    EXPECT_FALSE(location.IsEnabledByUser());
    location.SetLocationSwitch(true);
    device->Permissions().SetStatus(Permissions::AccessFineLocation, PermissionStatus::ShouldAsk);
    // The switch is back on here, so only the missing permission keeps the service disabled.
    EXPECT_FALSE(location.IsEnabledByUser());
    // No prompt answer is scripted for this permission, and the request still ends granted: that
    // is the default answer.
    engine::Task<PermissionStatus> request =
        device->Permissions().Request(std::string(Permissions::AccessFineLocation));
    (void)Await(request);
    EXPECT_TRUE(location.IsEnabledByUser());
}

TEST_F(DesktopDeviceTest, LocationStartGoesThroughInitializingToTheScriptedOutcome) {
    // The status a start ends in, and the seconds of engine time it spends initialising first.
    struct Case {
        LocationServiceStatus outcome;
        double seconds;
    };
    const Case cases[] = {{LocationServiceStatus::Running, 2.0},
                          {LocationServiceStatus::Failed, 0.5},
                          {LocationServiceStatus::Initializing, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ToString(c.outcome)));
        DesktopLocationService& location = device->Location();
        // A start on a running service is ignored, so the service is stopped before each row to
        // let the new script take effect.
        location.Stop();
        location.SetStartScript({c.outcome, c.seconds});
        const double startedAt = engine::Time::GetTime();
        location.Start(5.0f, 10.0f);
        // The outcome shows at once only when the wait is zero and the script does not stay in
        // Initializing. All three rows here expect Initializing; an immediate failure is covered
        // by the scenario test below.
        EXPECT_EQ(location.Status(),
                  c.outcome == LocationServiceStatus::Initializing || c.seconds > 0
                      ? LocationServiceStatus::Initializing
                      : c.outcome);
        EXPECT_EQ(location.DesiredAccuracy(), 5.0f);
        EXPECT_EQ(location.UpdateDistance(), 10.0f);
        if (c.outcome == LocationServiceStatus::Initializing) {
            // An outcome of Initializing stands for a service that never gets ready, so its status
            // must still be the same after 600 frames.
            runtime.RunFrames(600);
            EXPECT_EQ(location.Status(), LocationServiceStatus::Initializing);
            continue;
        }
        ASSERT_TRUE(runtime.RunUntil(
            [&] { return location.Status() != LocationServiceStatus::Initializing; }));
        EXPECT_EQ(location.Status(), c.outcome);
        // Measured in engine time. The lower bound allows for rounding and the upper one for the
        // frame in which the change is noticed: a wait of 2.0 has to end before 2.05.
        EXPECT_GE(engine::Time::GetTime() - startedAt, c.seconds - 1e-6);
        EXPECT_LT(engine::Time::GetTime() - startedAt, c.seconds + 0.05);
    }
}

TEST_F(DesktopDeviceTest, LocationStartWhileRunningOrWithoutPermissionChangesNothingOrFails) {
    DesktopLocationService& location = device->Location();
    location.SetReading({48.85, 2.35, 35.0, 4.0f, 1.0e9});
    // Sets the status without a Start, so the accuracy is still 0 and a Start that wrongly took
    // effect would change it to 1.
    location.ForceStatus(LocationServiceStatus::Running);
    location.Start(1.0f, 1.0f);
    EXPECT_EQ(location.Status(), LocationServiceStatus::Running);
    EXPECT_EQ(location.DesiredAccuracy(), 0.0f);  // the earlier start's values stay
    EXPECT_DOUBLE_EQ(location.LastData().Latitude, 48.85);

    // Without this stop the next Start would be ignored like the one before and could not fail.
    location.Stop();
    location.SetLocationSwitch(false);
    location.Start(1.0f, 1.0f);
    // With location switched off the failure comes at once, without passing through Initializing.
    EXPECT_EQ(location.Status(), LocationServiceStatus::Failed);
    const auto starts = device->Record().Find("location", "start");
    // The ignored start is recorded too, so the failed one is the second entry.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].Outcome, "failed");
}

// ---- browser ----

TEST_F(DesktopDeviceTest, BrowserRecordsTheAddress) {
    device->Browser().OpenUrl("https://example.org/donate?id=7");
    // Without an action name, Find returns all that the service recorded.
    const auto opened = device->Record().Find("browser");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Subject, "https://example.org/donate?id=7");
    // The readable form puts service, action and subject on one line, separated by spaces.
    EXPECT_NE(device->Record().Describe().find("browser open-url https://example.org/donate?id=7"),
              std::string::npos);
}

// ---- scripts of the runner ----

TEST_F(DesktopDeviceTest, AScenarioScriptSetsEveryAnswerAndTheRecordReadsBack) {
    // The folder given as the last argument is the base for relative paths in the script, so
    // "photos/beach.jpg" is looked for under "scenario". A null pick is a cancelled one.
    ApplyDeviceScript(*device, nlohmann::json::parse(R"({
        "permissions": {"android.permission.WRITE_EXTERNAL_STORAGE": "shouldAsk"},
        "promptAnswers": {"android.permission.WRITE_EXTERNAL_STORAGE": "denied"},
        "picks": ["photos/beach.jpg", null],
        "shareAnswer": "notShared",
        "location": {"switch": false, "start": {"outcome": "failed", "seconds": 0},
                     "reading": {"latitude": 48.85, "longitude": 2.35}}
    })"),
                      folder / "scenario");
    GallerySave save = device->Gallery().SaveImage({1}, "Album", "a.png");
    // The script sets shouldAsk and a denied prompt, so the save asks first and then reports the
    // refusal.
    EXPECT_EQ(save.Permission, PermissionStatus::Denied);
    GalleryPick first = device->Gallery().PickImage("t", "image/*");
    EXPECT_EQ(Await(first.Result), folder / "scenario" / "photos/beach.jpg");
    GalleryPick second = device->Gallery().PickImage("t", "image/*");
    EXPECT_EQ(Await(second.Result), std::nullopt);
    EXPECT_FALSE(device->Location().IsEnabledByUser());
    EXPECT_DOUBLE_EQ(device->Location().LastData().Longitude, 2.35);
    // With the switch off a start fails in any case. It is turned on so that the failure below
    // comes from the scripted outcome, which needs no frame because its wait is 0 seconds.
    device->Location().SetLocationSwitch(true);
    device->Location().Start(1, 1);
    EXPECT_EQ(device->Location().Status(), LocationServiceStatus::Failed);

    const nlohmann::json report = DeviceRecordJson(device->Record());
    // The report has one entry for each recorded action, in the same order. The prompt comes first
    // because the save above had to ask before anything else happened.
    ASSERT_EQ(report.size(), device->Record().Actions().size());
    EXPECT_EQ(report[0]["service"], "permissions");
    EXPECT_EQ(report[0]["action"], "prompt");
    EXPECT_EQ(report[0]["outcome"], "denied");
}

TEST_F(DesktopDeviceTest, ABadScriptNamesWhatIsWrongAndChangesNothing) {
    // Each script is paired with the message it must give. The message starts with the path to the
    // bad value: dots lead into objects and [1] is the second element of an array.
    const std::pair<const char*, const char*> cases[] = {
        {R"([])", "expected an object, got an array"},
        {R"({"camera": true})", "camera: unknown key"},
        {R"({"shareAnswer": "maybe"})",
         "shareAnswer: expected \"shared\", \"notShared\" or \"unknown\", got \"maybe\""},
        {R"({"permissions": {"x": 1}})",
         "permissions.x: expected \"granted\", \"denied\" or \"shouldAsk\", got an integer"},
        {R"({"picks": "a.jpg"})", "picks: expected an array, got a string"},
        {R"({"picks": ["a.jpg", 3]})", "picks[1]: expected a path or null, got an integer"},
        {R"({"location": {"start": {"seconds": -1}}})",
         "location.start.seconds: expected a number of seconds, 0 or more, got -1"},
        {R"({"location": {"reading": {"latitude": 91}}})",
         "location.reading.latitude: expected a number from -90 to 90, got 91"},
        // A good key before a bad one is not applied either.
        {R"({"shareAnswer": "notShared", "location": {"switch": "off"}})",
         "location.switch: expected true or false, got a string"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            ApplyDeviceScript(*device, nlohmann::json::parse(text));
            // Reached only if the script was accepted. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const DeviceScriptError& error) {
            EXPECT_EQ(error.what(), std::string("device script: ") + message);
        }
    }
    engine::Task<ShareResult> sharing = device->ShareSheet().Share({folder / "none.png", {}, {}});
    (void)Await(sharing);
    // Several of the scripts above contain a location part, so this checks that none of it took
    // effect.
    EXPECT_TRUE(device->Location().IsEnabledByUser());
    // The file has to exist: a missing one is answered with NotShared whatever the setting, which
    // would hide whether the bad script's answer had been applied.
    const std::filesystem::path file = folder / "x.png";
    WriteFile(file, {1});
    engine::Task<ShareResult> shared = device->ShareSheet().Share({file, {}, {}});
    EXPECT_EQ(Await(shared), ShareResult::Shared)
        << "the bad script's share answer was not applied";
}

}  // namespace
}  // namespace platform
