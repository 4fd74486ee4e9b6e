/*
 * Sets up and tears down the headless renderer around each test and supplies the scene builders,
 * pixel reads and comparisons the tests share. SetUp installs one graphics device per process,
 * then builds a fresh runtime and a pipeline on its loop; TearDown undoes the last two in reverse.
 * Tests create cameras and sprites in that world, step frames, and read pixels from the screen or
 * a target. Those pixels go either to SameColor, for single points with a tolerance, or to
 * ExpectMatchesGolden, for whole pictures.
 */
#include "GpuTestSupport.h"

#include "engine/base/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/Readback.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Transform.h"

#include "engine/image/ImageCodec.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace engine {

// The casts to int matter: an 8-bit channel would otherwise be streamed as a character instead of
// a number.
std::ostream& operator<<(std::ostream& os, const Rgba8& pixel) {
    return os << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", "
              << int(pixel.a) << ")";
}

namespace testing {

// FAIL returns from SetUp at once, leaving runtime and pipeline null. GoogleTest then skips the
// test body but still calls TearDown, which copes because resetting an empty pointer does nothing.
void GpuTest::SetUp() {
    _savedWidth = Screen::Width();
    _savedHeight = Screen::Height();
    Screen::SetResolution(_width, _height);
    try {
        if (!GraphicsDevice::Exists()) {
            // Runs for the first test only, as TearDown leaves the device installed. It takes the
            // class's default size; a fixture's own _width and _height go to Screen.
            GraphicsDevice::Install(EglPlatform::CreateHeadless(ScreenWidth, ScreenHeight));
        }
    } catch (const GraphicsError& error) {
        FAIL() << "No GLES 3 context for the renderer tests (" << ToString(error.Kind())
               << "): " << error.what();
    }
    runtime = std::make_unique<Runtime>();
    pipeline = std::make_unique<RenderPipeline>(runtime->Loop());
}

void GpuTest::TearDown() {
    // The pipeline was built on the runtime's loop, so it has to go first. The saved resolution is
    // put back last, which also undoes changes a test made to Screen.
    pipeline.reset();
    runtime.reset();
    Screen::SetResolution(_savedWidth, _savedHeight);
}

Handle<Camera> GpuTest::MakeOrthographicCamera(Color background) {
    auto object = GameObject::Create("Camera");
    object->SetTag("MainCamera");
    object->GetTransform().SetPosition({0, 0, -10});
    auto camera = object->AddComponent<Camera>();
    camera->SetOrthographic(true);
    // Half the height of the view: 5 gives 10 units from bottom to top.
    camera->SetOrthographicSize(5.0f);
    camera->SetBackgroundColor(background);
    return camera;
}

std::shared_ptr<Sprite> GpuTest::SolidSprite(Rgba8 color, int units) {
    auto texture = std::make_shared<Texture2D>(units, units);
    Image pixels(units, units, PixelFormat::RGBA8);
    pixels.Fill(color);
    texture->SetPixels(pixels);
    texture->SetFilterMode(FilterMode::Point);
    texture->Apply();
    // The pivot {0.5, 0.5} centres the sprite on its object. With one pixel per unit, 2 units at
    // the origin span -1 to 1, which is pixels 40 to 60 of the default screen.
    return Sprite::Create(texture, Rect(0, 0, static_cast<float>(units), static_cast<float>(units)),
                          {0.5f, 0.5f}, 1.0f);
}

Handle<GameObject> GpuTest::MakeSprite(const std::shared_ptr<Sprite>& sprite, Vector3 position,
                                       int sortingOrder, Color tint) {
    auto object = GameObject::Create("Sprite");
    object->GetTransform().SetPosition(position);
    auto renderer = object->AddComponent<SpriteRenderer>();
    renderer->SetSprite(sprite);
    renderer->SetSortingOrder(sortingOrder);
    renderer->SetColor(tint);
    return object;
}

Rgba8 ScreenPixel(int x, int y) {
    // A null source means the screen; only a 1 x 1 rectangle is read, so its pixel is at (0, 0).
    return ReadPixels(nullptr, {x, y, 1, 1}).GetPixel(0, 0);
}

::testing::AssertionResult SameColor(Rgba8 actual, Rgba8 expected, int tolerance) {
    // Taking the channels as int lets the difference go negative before abs, so the order of the
    // two colours does not matter.
    auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b) &&
        near(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

namespace {
// Channels may differ this much anywhere (rounding in other drivers' blending)...
constexpr int ChannelTolerance = 3;
// ...and this share of pixels may differ more (glyph edges from another FreeType build).
constexpr double OutlierShare = 0.005;
}  // namespace

// Reports through ADD_FAILURE, so the calling test carries on after a mismatch.
void ExpectMatchesGolden(const Image& picture, const std::string& name,
                         const std::string& folder) {
    const std::filesystem::path golden = std::filesystem::path(TRELK_SOURCE_DIR) / folder / name;
    const std::string stem = std::filesystem::path(name).stem().string();
    if (!std::filesystem::exists(golden)) {
        SavePngFile(name, picture);
        ADD_FAILURE() << "no golden at " << golden << "; the picture is in "
                      << std::filesystem::absolute(name) << " (look at it, then copy it there)";
        return;
    }
    Image expected = LoadImageFile(golden).ConvertTo(PixelFormat::RGBA8);
    // Must come before the loop, which reads both images at the same coordinates.
    if (expected.Width() != picture.Width() || expected.Height() != picture.Height()) {
        SavePngFile(stem + "-actual.png", picture);
        ADD_FAILURE() << "the picture is " << picture.Width() << " x " << picture.Height()
                      << ", the golden " << expected.Width() << " x " << expected.Height();
        return;
    }
    Image difference(picture.Width(), picture.Height(), PixelFormat::RGBA8);
    int outliers = 0;
    int worst = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            Rgba8 a = picture.GetPixel(x, y);
            Rgba8 b = expected.GetPixel(x, y);
            // A pixel counts by its worst channel, alpha included, so one that is off in several
            // channels is still a single outlier.
            int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                              std::abs(a.a - b.a)});
            worst = std::max(worst, d);
            outliers += d > ChannelTolerance ? 1 : 0;
            // Differences are made eight times brighter to be visible: 3 becomes 24, and from 32
            // on the level stays at 255.
            auto level = static_cast<uint8_t>(std::min(255, d * 8));
            difference.SetPixel(x, y, {level, level, level, 255});
        }
    }
    double share = static_cast<double>(outliers) / (picture.Width() * picture.Height());
    // For a 128 x 128 picture, 0.005 of 16384 pixels is 81.92, so 81 outliers pass and 82 fail.
    if (share > OutlierShare) {
        SavePngFile(stem + "-actual.png", picture);
        SavePngFile(stem + "-difference.png", difference);
        ADD_FAILURE() << name << ": " << outliers << " pixels differ by more than "
                      << ChannelTolerance << " (worst " << worst << "); see "
                      << std::filesystem::absolute(stem + "-actual.png") << " and " << stem
                      << "-difference.png";
    }
}

}  // namespace testing
}  // namespace engine
