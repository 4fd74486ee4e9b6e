#pragma once
// A headless GPU runtime for renderer tests: the process's GraphicsDevice (a test FAILS, with
// the reason, when no GLES 3 context can be had: these tests never skip), the fixed-step testing
// runtime (frame loop, main-thread queue, scheduler for end-of-frame continuations, world) and
// the render pipeline on it. The screen is small so that llvmpipe stays fast.

#include "engine/base/math.h"
#include "engine/image/Image.h"
#include "engine/render/RenderPipeline.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace engine {

class Camera;
class Sprite;
class Texture2D;

std::ostream& operator<<(std::ostream& os, const Rgba8& pixel);

namespace testing {

class GpuTest : public ::testing::Test {
protected:
    static constexpr int ScreenWidth = 100;
    static constexpr int ScreenHeight = 100;

    GpuTest() = default;
    // A screen of another size (still small: llvmpipe draws every pixel on the CPU).
    GpuTest(int width, int height) : _width(width), _height(height) {}

    void SetUp() override;
    void TearDown() override;

    void Step(int frames = 1) { runtime->RunFrames(frames); }
    // An orthographic camera at (0, 0, -10) looking along +Z that sees 10 x 10 units, so world
    // (x, y) lands on pixel (50 + 10 x, 50 + 10 y) of the 100 x 100 screen.
    Handle<Camera> MakeOrthographicCamera(Color background = Color::Black());
    // A sprite of one colour, `units` wide and high at one pixel per unit.
    std::shared_ptr<Sprite> SolidSprite(Rgba8 color, int units = 2);
    // A sprite renderer object at `position`.
    Handle<GameObject> MakeSprite(const std::shared_ptr<Sprite>& sprite, Vector3 position,
                                  int sortingOrder = 0, Color tint = Color::White());

    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<RenderPipeline> pipeline;

private:
    int _width = ScreenWidth;
    int _height = ScreenHeight;
    int _savedWidth = 0;
    int _savedHeight = 0;
};

// Pixel of the screen at (x, y), bottom-left origin, read synchronously.
[[nodiscard]] Rgba8 ScreenPixel(int x, int y);
// Channels within `tolerance` of each other.
[[nodiscard]] ::testing::AssertionResult SameColor(Rgba8 actual, Rgba8 expected, int tolerance = 2);

// Compares a picture with tests/engine/render/golden/<name> (made on this project's reference
// stack: Mesa llvmpipe, Debian's FreeType and fonts). Channels may differ by a few levels
// anywhere, and a small share of pixels (glyph edges of another FreeType build) by more. A missing
// golden is written into the test's work folder and the test fails, so that a new golden is
// always looked at before it is committed; on a mismatch the picture and a difference image are
// written beside it.
// `folder` is relative to the repository (another test folder's golden/).
void ExpectMatchesGolden(const Image& picture, const std::string& name,
                         const std::string& folder = "tests/engine/render/golden");

}  // namespace testing
}  // namespace engine
