// A trelk made on one simulated phone and found on another, both running the whole module
// against one devserver: phone A, at the living room's door, puts stickers and a text on the
// floor under a session anchor in the creation scene, sweeps and hosts the anchor, takes its photo
// and the plain camera picture, and its record and files are uploaded as the host app does;
// phone B, by the window, opens the trelk by id and rebuilds every sticker at the same room pose,
// where its screen shows them as A's photo shows them; B's user then takes a photo of it and saves
// it to the gallery.

#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/View.h"
#include "module/ar/PersistentCloudAnchorsManager.h"
#include "module/ar/discovery/ARDiscoveryManager.h"
#include "module/ar/discovery/DiscoveryInstaller.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/content/ITrelkContentSystemSerializer.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkSignals.h"
#include "module/core/WiringSlots.h"
#include "module/records/RecordJson.h"
#include "module/records/TrelkData.h"
#include "module/ui/AppInitView.h"
#include "module/ui/ViewShellSetup.h"
#include "platform/ar/ArAnchor.h"
#include "platform/ar/ArCameraManager.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionOrigin.h"
#include "tests/module/ar/ArModuleTestSupport.h"
#include "tests/module/ar/discovery/DiscoveryPhones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace trelk::testing {
namespace {

using engine::Quaternion;
using engine::Vector3;
using platform::Pose;
using platform::testing::LookingAt;

// Where the trelk is made: the living room's floor in front of the door.
const Vector3 FloorPoint{0.0f, 0.0f, 0.3f};
constexpr int Width = 108;
constexpr int Height = 234;
// Summed RGB difference over 5 x 5 pixels between a frame and the same frame drawn again without
// the trelk that says the trelk is drawn there: 5 levels a channel on average (the floor's plane
// visual lies over the stickers). Elsewhere the two frames are equal.
constexpr int MinDifference = 3 * 25 * 5;
// A spot of wall at the top left of both phones' screens, where nothing of the trelk is.
const Vector3 Wall{4.0f, static_cast<float>(Height - 4), 0.0f};

// A sticker's room pose, its world scale (the sizing rule depends on the app's mode) and its
// screen point on the phone that shows it.
struct Placed {
    Pose room;
    Vector3 scale;
    Vector3 screen;
};

void WritePng(const engine::Image& image, const std::filesystem::path& file) {
    const std::vector<uint8_t> png = engine::EncodePng(image);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Summed RGB difference of two pictures of the same size over the 5 x 5 pixels around `at`.
int Difference(const engine::Image& a, const engine::Image& b, Vector3 at) {
    int total = 0;
    const int cx = static_cast<int>(std::lround(at.x));
    const int cy = static_cast<int>(std::lround(at.y));
    for (int y = cy - 2; y <= cy + 2; ++y) {
        for (int x = cx - 2; x <= cx + 2; ++x) {
            if (x < 0 || y < 0 || x >= a.Width() || y >= a.Height()) {
                continue;
            }
            const uint8_t* p = a.Row(y) + static_cast<size_t>(x) * a.PixelBytes();
            const uint8_t* q = b.Row(y) + static_cast<size_t>(x) * b.PixelBytes();
            for (int c = 0; c < 3; ++c) {
                total += std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c]));
            }
        }
    }
    return total;
}

class DiscoveryTwoPhonesTest : public ::testing::Test {
protected:
    DiscoveryTwoPhonesTest() : scratch("two-phones"), backend(scratch.Path()) {}
    ~DiscoveryTwoPhonesTest() override { ClearWiring(); }

    static PhoneOptions At(const Pose& start) {
        PhoneOptions options;
        options.Room = LivingRoom();
        options.Start = start;
        options.Render = true;
        options.ScreenWidth = Width;
        options.ScreenHeight = Height;
        return options;
    }

    static bool InitViewDone(SimulatedPhone& phone) {
        engine::GameObject& init = phone.Object(std::string(ViewShellObjects::Canvas) + "/" +
                                                ViewShellObjects::InitView);
        return init.GetComponent<AppInitView>()->IsInitComplete();
    }

    // The screen point of a room pose on `phone` now.
    static Vector3 ScreenPointOf(SimulatedPhone& phone, const Pose& room) {
        const Pose world = platform::ArSessionOrigin::Active()->SessionToWorld(
            phone.arDevice->RoomToSession(room));
        return engine::Camera::Main()->WorldToScreenPoint(world.position);
    }

    static engine::Image CameraPicture() {
        engine::Image picture;
        platform::ArCameraManager* camera =
            engine::World::Current()->FindObjectOfType<platform::ArCameraManager>().Get();
        EXPECT_TRUE(camera != nullptr && camera->TryAcquireLatestCpuImage(picture));
        return picture;
    }

    // Phone A's creation: returns the published trelk's id; fills `made` with each sticker's
    // room pose (sprite stickers first, then texts) and where A's photo shows it, `photo` and
    // `plain` with A's photo and camera picture, `bare` with the photo's frame without the trelk.
    std::string CreateAndPublish(std::vector<Placed>& made, engine::Image& photo,
                                 engine::Image& plain, engine::Image& bare) {
        const Pose door = Viewpoint(LivingRoom(), "Door");
        const Pose looking = LookingAt(door.position, FloorPoint);
        SimulatedPhone a(backend, scratch.Path() / "a", At(looking));
        engine::SignalBus& bus = a.Resolve<engine::SignalBus>();
        std::optional<std::string> hosted;
        std::optional<std::string> failure;
        engine::Connection onHosted =
            bus.Subscribe<TrelkSignals::CloudAnchors::CloudAnchorHostSuccessSignal>(
                [&](const auto& s) { hosted = s.CloudAnchorId; });
        engine::Connection onFailed =
            bus.Subscribe<TrelkSignals::CloudAnchors::CloudAnchorHostFailureSignal>(
                [&](const auto& s) { failure = s.Error; });

        a.Send("CreateSpray");
        EXPECT_TRUE(a.Run([&] {
            return a.runtime->Scenes().GetActiveScene().Name() == TrelkConstants::CreationSceneName &&
                   InitViewDone(a) && platform::ArSession::Active()->IsTracking();
        })) << "the creation scene did not come up";

        // The session anchor on the floor, and the content under it.
        const Pose anchorSession = a.arDevice->RoomToSession({FloorPoint, Quaternion::Euler(0, 30, 0)});
        const Pose anchorWorld = platform::ArSessionOrigin::Active()->SessionToWorld(anchorSession);
        engine::Handle<engine::GameObject> anchorObject = engine::GameObject::Create("SessionAnchor");
        anchorObject->GetTransform().SetPositionAndRotation(anchorWorld.position, anchorWorld.rotation);
        platform::ArAnchor& anchor = *anchorObject->AddComponent<platform::ArAnchor>();
        EXPECT_TRUE(a.Run([&] { return anchor.IsRegistered(); }));

        auto& generator = a.Resolve<ITrelkContentSystemGenerator>();
        engine::Handle<TrelkContentSystem> system = a.Await(generator.GenerateNewSystem());
        EXPECT_TRUE(system);
        if (!system) {
            return "";
        }
        system->GetTransform().SetPositionAndRotation(anchor.GetTransform().Position(),
                                                     anchor.GetTransform().Rotation());
        system->GetTransform().SetParent(&anchor.GetTransform(), true);
        auto hitAt = [&](Vector3 roomPoint) {
            const Pose world = platform::ArSessionOrigin::Active()->SessionToWorld(
                a.arDevice->RoomToSession({roomPoint, Quaternion::Identity()}));
            HitData hit;
            hit.Position = world.position;
            hit.Rotation = world.rotation;
            hit.Normal = Vector3::Up();
            return hit;
        };
        generator.AddSpriteSticker(*system, "Atlas_Fun_Animals_Stickers[cat_sticker]",
                                   hitAt(FloorPoint + Vector3{-0.3f, 0.0f, 0.1f}));
        generator.AddSpriteSticker(*system, "Atlas_Fun_Animals_Stickers[frog_sticker]",
                                   hitAt(FloorPoint + Vector3{0.3f, 0.0f, -0.1f}));
        generator.AddText(*system, "Hi!", hitAt(FloorPoint + Vector3{0.0f, 0.0f, 0.4f}));
        EXPECT_TRUE(a.Run([&] {
            for (const auto& sticker : system->Stickers()) {
                if (!sticker || sticker->StickerRenderer()->GetSprite() == nullptr) {
                    return false;
                }
            }
            return true;
        })) << "the sticker pictures never arrived";

        // Map the place and host the anchor, as the photosphere and the publishing flow do.
        a.arDevice->SetCameraPath(platform::testing::Sweep(door.position, FloorPoint, 3.0f));
        a.runtime->RunFrames(3 * 60 + 5);
        a.Resolve<PersistentCloudAnchorsManager>().HostPersistentCloudAnchor(&anchor);
        EXPECT_TRUE(a.Run([&] { return hosted || failure; }));
        EXPECT_FALSE(failure) << *failure;

        // The photo and the plain camera picture, from where the trelk was made.
        a.arDevice->SetCameraPose(looking);
        a.Frames(2);
        photo = a.Screenshot();
        plain = CameraPicture();
        system->GetGameObject().SetActive(false);
        bare = a.Screenshot();
        system->GetGameObject().SetActive(true);
        for (const auto& sticker : system->Stickers()) {
            const Pose room = a.RoomPoseOf(sticker->GetTransform());
            made.push_back({room, sticker->GetTransform().LossyScale(), ScreenPointOf(a, room)});
        }
        for (const auto& text : system->Texts()) {
            const Pose room = a.RoomPoseOf(text->GetTransform());
            made.push_back({room, text->GetTransform().LossyScale(), ScreenPointOf(a, room)});
        }

        // The record as the publishing flow hands it over, then the host's upload.
        TrelkData record;
        a.Await(a.Resolve<ITrelkContentSystemSerializer>().SerializeTrelkData(*system, record));
        record.CloudAnchorId = hosted.value_or("");
        record.Title = "On the floor";
        WritePng(photo, scratch.Path() / "photo.png");
        WritePng(plain, scratch.Path() / "context.png");
        record.SprayThumbnail = ImageData{(scratch.Path() / "photo.png").string()};
        record.SprayContext = ImageData{(scratch.Path() / "context.png").string()};
        return backend.Upload(ToJson(record));
    }

    ScratchFolder scratch;
    LocalBackend backend;
};

TEST_F(DiscoveryTwoPhonesTest, TheOtherPhoneRebuildsEveryStickerAtItsRoomPoseShowsItThereAndPhotographsIt) {
    std::vector<Placed> made;
    engine::Image photoA;
    engine::Image plainA;
    engine::Image bareA;
    const std::string id = CreateAndPublish(made, photoA, plainA, bareA);
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(made.size(), 3u);

    const Pose window = Viewpoint(LivingRoom(), "Window");
    SimulatedPhone b(backend, scratch.Path() / "b", At(LookingAt(window.position, FloorPoint)));
    b.Open(id);
    auto& discovery = b.Resolve<ARDiscoveryManager>();
    ASSERT_TRUE(b.Run(
        [&] {
            const engine::Handle<TrelkContentSystem> system = discovery.GetTrelkContentSystem();
            if (!system || system->Stickers().size() + system->Texts().size() != made.size()) {
                return false;
            }
            for (const auto& sticker : system->Stickers()) {
                if (sticker->StickerRenderer()->GetSprite() == nullptr) {
                    return false;
                }
            }
            return true;
        },
        6000))
        << "phone B never rebuilt the trelk";
    const engine::Handle<TrelkContentSystem> system = discovery.GetTrelkContentSystem();
    std::vector<Pose> rebuilt;
    std::vector<Vector3> scales;
    for (const auto& sticker : system->Stickers()) {
        rebuilt.push_back(b.RoomPoseOf(sticker->GetTransform()));
        scales.push_back(sticker->GetTransform().LossyScale());
    }
    for (const auto& text : system->Texts()) {
        rebuilt.push_back(b.RoomPoseOf(text->GetTransform()));
        scales.push_back(text->GetTransform().LossyScale());
    }
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_LT(Vector3::Distance(rebuilt[i].position, made[i].room.position), 0.01f)
            << "sticker " << i << ": " << rebuilt[i] << " vs " << made[i].room;
        EXPECT_LT(Quaternion::Angle(rebuilt[i].rotation, made[i].room.rotation), 0.5f)
            << "sticker " << i << ": " << rebuilt[i] << " vs " << made[i].room;
        EXPECT_LT(Vector3::Distance(scales[i], made[i].scale), 0.01f * made[i].scale.Magnitude())
            << "sticker " << i;
    }

    // B's screen, once the found popup is answered, shows each sticker where its room pose
    // falls, as A's photo does: there each picture differs from the same frame drawn with the
    // trelk hidden.
    auto& found = b.Find<engine::View>(std::string(ViewShellObjects::Canvas) + "/" +
                                       ViewShellObjects::Popups + "/DiscoveredSprayPopup");
    ASSERT_TRUE(b.Run([&] { return found.State() == engine::ViewState::Visible; }));
    b.Find<engine::Button>(std::string(ViewShellObjects::Canvas) + "/" + ViewShellObjects::Popups +
                           "/DiscoveredSprayPopup/Positive")
        .Press();
    // Gone for good: a popup still fading out would differ between the two frames compared below.
    ASSERT_TRUE(b.Run([&] { return found.State() == engine::ViewState::Hidden; }));
    const engine::Image screenB = b.Screenshot();
    system->GetGameObject().SetActive(false);
    const engine::Image bareB = b.Screenshot();
    system->GetGameObject().SetActive(true);
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE("sticker " + std::to_string(i));
        const Vector3 onB = ScreenPointOf(b, made[i].room);
        ASSERT_GT(onB.z, 0.0f) << "behind phone B";
        EXPECT_GT(Difference(photoA, bareA, made[i].screen), MinDifference);
        EXPECT_GT(Difference(screenB, bareB, onB), MinDifference);
    }
    EXPECT_LT(Difference(photoA, bareA, Wall), 3 * 25);
    EXPECT_LT(Difference(screenB, bareB, Wall), 3 * 25);

    // The user on phone B takes a photo of the trelk and saves it to the gallery.
    namespace D = DiscoveryObjects;
    auto view = [&](const char* path) -> engine::View& {
        return b.Find<engine::View>(std::string(D::Canvas) + "/" + path);
    };
    auto press = [&](const char* path) {
        b.Find<engine::Button>(std::string(D::Canvas) + "/" + path).Press();
    };
    ASSERT_TRUE(b.Run([&] { return view(D::DiscoveredView).State() == engine::ViewState::Visible; }));
    press(D::PhotoButton);
    ASSERT_TRUE(b.Run([&] { return view(D::PhotoCaptureView).State() == engine::ViewState::Visible; }));
    press(D::CaptureButton);
    ASSERT_TRUE(b.Run([&] { return view(D::PhotoCapturedView).State() == engine::ViewState::Visible; }));
    EXPECT_FALSE(view(D::DiscoveredView).IsVisible());
    EXPECT_NE(b.Find<engine::UiImage>(std::string(D::Canvas) + "/" + D::CapturedPhoto).GetSprite(),
              nullptr);
    press(D::SavePhotoButton);
    ASSERT_TRUE(b.Run([&] { return !b.device->Record().Find("gallery", "save-image").empty(); }));
    EXPECT_EQ(b.device->Record().Find("gallery", "save-image")[0].Outcome, "saved");
    EXPECT_EQ(b.EventCount("discover_photoshoot_tapped"), 1);
    EXPECT_EQ(b.EventCount("discover_photoshoot_taken"), 1);
    EXPECT_EQ(b.EventCount("discover_first_tool_selected"), 1);
    press(D::PhotoDoneButton);
    ASSERT_TRUE(b.Run([&] { return view(D::DiscoveredView).State() == engine::ViewState::Visible; }));
    EXPECT_FALSE(view(D::PhotoCapturedView).IsVisible());
}

}  // namespace
}  // namespace trelk::testing
