// The simulated phone's camera image on the GPU (headless Mesa): the room as seen from the
// camera, the same bytes for the same run, and drawn behind the AR camera's content.

#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "platform/ar/ArCameraManager.h"
#include "tests/engine/render/GpuTestSupport.h"
#include "tests/platform/ar/ArTestSupport.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using engine::testing::GpuTest;
using testing::Viewpoint;

class CameraImageTest : public GpuTest {
protected:
    // A tenth of the 540 by 1170 phone screen each way, which keeps its proportions and makes the
    // readbacks small. RenderCameraImage stays at its default, as these tests need the picture
    // that NoImage turns off.
    static SimulatedArDeviceOptions Small(Pose start) {
        SimulatedArDeviceOptions options;
        options.ImageWidth = 54;
        options.ImageHeight = 117;
        options.StartPose = start;
        return options;
    }
    // Copies the target's present contents, so call it after Update and before the next one draws
    // over them.
    static engine::Image Frame(SimulatedArDevice& device) {
        return engine::ReadPixels(device.CameraTarget().get());
    }
    // Scales the float colour to a rounded byte and compares red, green and blue one by one; alpha
    // is ignored. A channel of 0.5 becomes 128, so a tolerance of 2 accepts 126 to 130.
    static bool Near(engine::Rgba8 a, engine::Color b, int tolerance) {
        auto close = [&](uint8_t channel, float value) {
            return std::abs(static_cast<int>(channel) - static_cast<int>(value * 255.0f + 0.5f)) <=
                   tolerance;
        };
        return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
    }
};

TEST_F(CameraImageTest, TheImageIsTheRoomSeenFromTheCamera) {
    const SimulatedRoom room = testing::LivingRoom();
    SimulatedArDevice device(room, Small(Viewpoint(room, "Door")));
    // There is no image before the first update.
    EXPECT_EQ(device.CameraImage(), nullptr);
    device.Update(1.0f / 60.0f);
    ASSERT_NE(device.CameraImage(), nullptr);
    engine::Image door = Frame(device);
    ASSERT_EQ(door.Width(), 54);
    ASSERT_EQ(door.Height(), 117);
    engine::SavePngFile("door.png", door);
    // The bottom looks down at the red and cream rug, the top at the pale green north wall;
    // nothing in view is the background.
    const engine::Rgba8 rug = door.GetPixel(27, 10);
    // Rows count from the bottom: row 10 of 117 is near the lower edge, row 112 near the top. Only
    // the balance of the channels is checked, so the exact shading may vary.
    EXPECT_GT(rug.r, rug.g);
    EXPECT_GT(rug.r, rug.b);
    const engine::Rgba8 wall = door.GetPixel(27, 112);
    EXPECT_GT(wall.g, 150);
    EXPECT_GE(wall.g, wall.r);
    // Samples every eighth pixel, 7 columns by 15 rows, which makes 105 points.
    for (int y = 0; y < door.Height(); y += 8) {
        for (int x = 0; x < door.Width(); x += 8) {
            EXPECT_FALSE(Near(door.GetPixel(x, y), room.background, 2)) << x << ", " << y;
        }
    }

    Pose up = Viewpoint(room, "Door");
    // Only the rotation is replaced, so the camera stays at the door. A negative angle about x
    // tilts the view upwards.
    up.rotation = engine::Quaternion::Euler(-80, 0, 0);
    device.SetCameraPose(up);
    device.Update(1.0f / 60.0f);
    // Looking up: the plain grey ceiling, lit by the ambient light only, fills the middle.
    const engine::Rgba8 ceiling = Frame(device).GetPixel(27, 58);
    // The expected value is surface colour times ambient light: with an ambient of 0.5, red would
    // be 0.92 * 0.5 * 255, about 117. The tolerance of 3 leaves room for rounding.
    EXPECT_NEAR(ceiling.r, 0.92 * room.ambient * 255, 3);
    EXPECT_NEAR(ceiling.b, 0.90 * room.ambient * 255, 3);
}

TEST_F(CameraImageTest, TheSameRunGivesTheSameBytes) {
    const SimulatedRoom room = testing::StreetCorner();
    // Builds a new device for each run, so nothing carries over from the first to the second.
    auto run = [&] {
        SimulatedArDevice device(room, Small(Viewpoint(room, "Kerb")));
        device.SetCameraPath(CameraPath({{0.0f, Viewpoint(room, "Kerb")},
                                         {0.5f, Viewpoint(room, "Corner")}}));
        std::vector<engine::Image> frames;
        // 30 frames of 1/60 second cover the half-second path, so the last frame is taken at its
        // far end.
        for (int i = 0; i < 30; ++i) {
            device.Update(1.0f / 60.0f);
            frames.push_back(Frame(device));
        }
        return frames;
    };
    const auto first = run();
    const auto second = run();
    // Checked first because the loop uses one index for both lists.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_TRUE(std::equal(first[i].Pixels().begin(), first[i].Pixels().end(),
                               second[i].Pixels().begin(), second[i].Pixels().end()))
            << "frame " << i;
    }
    // And the camera moved: the last frame is not the first.
    EXPECT_FALSE(std::equal(first.front().Pixels().begin(), first.front().Pixels().end(),
                            first.back().Pixels().begin()));
}

TEST_F(CameraImageTest, TheARCameraDrawsTheImageBehindItsContent) {
    const SimulatedRoom room = testing::LivingRoom();
    // The image size is left at its default. The width check below confirms that it matches the
    // screen, so that one pair of coordinates names the same pixel in both.
    SimulatedArDeviceOptions options;
    options.StartPose = Viewpoint(room, "Door");
    SimulatedArDevice device(room, options);
    ArSessionObjects objects = CreateArSessionObjects();
    objects.session->SetDevice(&device);
    Step();
    const engine::Image image = Frame(device);
    ASSERT_EQ(image.Width(), ScreenWidth);
    // The scene holds nothing but the session objects, so the screen has to show the camera image
    // itself at these points.
    for (const auto& [x, y] : {std::pair{50, 50}, std::pair{10, 90}, std::pair{80, 20}}) {
        EXPECT_TRUE(engine::testing::SameColor(engine::testing::ScreenPixel(x, y),
                                               image.GetPixel(x, y)))
            << x << ", " << y;
    }
    engine::Image cpu;
    // The CPU copy has to be the very frame that was drawn, not an earlier or later one.
    ASSERT_TRUE(objects.camera->GetComponent<ArCameraManager>()->TryAcquireLatestCpuImage(cpu));
    EXPECT_TRUE(std::equal(cpu.Pixels().begin(), cpu.Pixels().end(), image.Pixels().begin(),
                           image.Pixels().end()));
}

}  // namespace
}  // namespace platform
