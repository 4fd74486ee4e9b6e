/*
 * Compares pixels read back asynchronously with the same pixels read synchronously, and checks
 * when and where the callbacks run. Coroutines wait for the end of the frame, when the cameras
 * have drawn, and do their reading there. They write into objects owned by the test, which then
 * steps more frames until the request completes. The remaining tests cover raw pixel requests, a
 * request with no pipeline, and screen capture into a texture.
 */
#include "GpuTestSupport.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Task.h"
#include "engine/base/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Texture2D.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>
#include <thread>

namespace engine {
namespace {

using testing::GpuTest;

// Counts nearly pure red pixels; the small margins allow for rounding, while the bluish background
// and the green sprite stay out.
int CountRed(const Image& image) {
    int count = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            Rgba8 p = image.GetPixel(x, y);
            count += p.r > 250 && p.g < 5 && p.b < 5 ? 1 : 0;
        }
    }
    return count;
}

// Carries the request into the coroutine and the results out. Both the coroutine and the callback
// hold it by reference, so it must outlive the request. A value in asynchronous is the sign that
// the callback has run.
struct ReadbackRun {
    RenderTexture* source = nullptr;
    RectInt rect;
    PixelFormat format = PixelFormat::RGBA8;

    Image synchronous;
    std::optional<Image> asynchronous;
    int64_t requestFrame = 0;
    int64_t callbackFrame = 0;
    std::thread::id callbackThread;
    // Starts as true, so the test's EXPECT_FALSE passes only if the coroutine got as far as
    // overwriting it.
    bool doneRightAfterRequest = true;
    bool callbackRanInRequestFrame = false;
};

// At the end of the frame, when the cameras have drawn: read synchronously, then ask for the
// same pixels asynchronously.
Task<void> ReadAtEndOfFrame(ReadbackRun& run) {
    co_await EndOfFrame();
    run.synchronous = ReadPixels(run.source, run.rect, run.format);
    // Noted before the request is made, so a later callback frame proves that at least one frame
    // lay between.
    run.requestFrame = Time::FrameCount();
    auto request = AsyncGPUReadback::Request(
        run.source, run.rect,
        [&run](const AsyncGPUReadbackRequest& done) {
            run.callbackFrame = Time::FrameCount();
            run.callbackThread = std::this_thread::get_id();
            // Comes last, after the frame and thread are recorded, as this value is what the
            // waiting test looks for.
            run.asynchronous = done.GetData();
        },
        run.format);
    // Taken with no frame in between, so both checks show the state straight after the request.
    run.doneRightAfterRequest = request->Done();
    run.callbackRanInRequestFrame = run.asynchronous.has_value();
}

class Readback : public GpuTest {
protected:
    // A null target sends the camera to the screen. On the 40-pixel-high target a unit is 4
    // pixels, so the red sprite takes rows 12 to 20, inside the part that the test reads.
    void BuildScene(const std::shared_ptr<RenderTexture>& target) {
        auto camera = MakeOrthographicCamera(Color(0.2f, 0.4f, 0.6f, 1));
        camera->SetTargetTexture(target);
        MakeSprite(SolidSprite({255, 0, 0, 255}), {-2, -1, 0});
        MakeSprite(SolidSprite({0, 255, 0, 255}, 3), {1.5f, 2, 0}, 0, Color(1, 1, 1, 0.6f));
    }

    // Steps until the run's callback has come (at most `limit` frames).
    void StepUntilCompleted(const ReadbackRun& run, int limit = 10) {
        runtime->RunUntil([&run] { return run.asynchronous.has_value(); }, limit);
    }
};

TEST_F(Readback, AsynchronousPixelsEqualSynchronousOnesAndArriveLaterOnTheMainThread) {
    auto target = std::make_shared<RenderTexture>(48, 40, 24);
    struct Case {
        const char* what;
        RenderTexture* source;
        RectInt rect;
        PixelFormat format;
    };
    const Case cases[] = {
        {"whole screen, RGBA", nullptr, {0, 0, ScreenWidth, ScreenHeight}, PixelFormat::RGBA8},
        {"part of a render texture, RGB", target.get(), {5, 3, 31, 29}, PixelFormat::RGB8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildScene(c.source != nullptr ? target : nullptr);
        ReadbackRun run;
        run.source = c.source;
        run.rect = c.rect;
        run.format = c.format;
        // Called before Step, so that the coroutine's wait ends with that very frame and the task
        // is complete when Step returns.
        Task<void> task = ReadAtEndOfFrame(run);
        Step();
        ASSERT_TRUE(task.IsCompleted());
        EXPECT_FALSE(run.doneRightAfterRequest);
        EXPECT_FALSE(run.callbackRanInRequestFrame);
        // Keeps stepping while run is still in scope, since the callback writes into it.
        StepUntilCompleted(run);

        ASSERT_TRUE(run.asynchronous.has_value()) << "no completion within 10 frames";
        EXPECT_GT(run.callbackFrame, run.requestFrame);
        EXPECT_EQ(run.callbackThread, std::this_thread::get_id());
        EXPECT_EQ(run.asynchronous->Format(), c.format);
        EXPECT_EQ(run.asynchronous->Width(), c.rect.width);
        EXPECT_EQ(*run.asynchronous, run.synchronous);
        EXPECT_GT(CountRed(run.synchronous), 0) << "the red sprite is in the picture";
        // Clears the camera and sprites away, so the next case draws only its own scene.
        for (auto& root : runtime->GetWorld().ActiveScene().GetRootGameObjects()) {
            Object::DestroyImmediate(root);
        }
    }
    EXPECT_EQ(AsyncGPUReadback::PendingCount(), 0);
}

TEST_F(Readback, PixelRequestsSeeTheTargetsBytesInPlaceFrameAfterFrame) {
    auto target = std::make_shared<RenderTexture>(48, 40, 24);
    BuildScene(target);
    Step();
    // Nothing in the scene moves, so this one read serves as the reference for all three requests.
    const Image expected = ReadPixels(target.get());
    std::vector<Image> seen;
    for (int i = 0; i < 3; ++i) {
        auto request = AsyncGPUReadback::RequestPixels(
            target.get(), [&seen](std::span<const uint8_t> pixels, int width, int height) {
                // The span shows the bytes in place, so they are copied into an Image that can be
                // kept after the callback returns.
                seen.emplace_back(width, height, PixelFormat::RGBA8,
                                  std::vector<uint8_t>(pixels.begin(), pixels.end()));
            });
        // Each request is finished before the next is made, which keeps the order of seen the
        // order of the requests.
        runtime->RunUntil([&request] { return request->Done(); }, 10);
        ASSERT_TRUE(request->Done());
        EXPECT_FALSE(request->HasError());
        EXPECT_TRUE(request->GetData().Empty()) << "no Image is made for a pixel request";
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const Image& image : seen) {
        EXPECT_EQ(image, expected);
    }
    EXPECT_EQ(AsyncGPUReadback::PendingCount(), 0);
}

TEST_F(Readback, RequestsWithoutAPipelineAreRefused) {
    // Leaves the runtime and device in place, so the missing pipeline alone causes the throw.
    // TearDown's second reset then has nothing to do.
    pipeline.reset();
    EXPECT_THROW((void)AsyncGPUReadback::Request(nullptr), std::logic_error);
}

// Captures and reads the screen in the same end-of-frame moment, so both hold the same frame. The
// references point to the test's locals, which must outlive the task.
Task<void> CaptureAtEndOfFrame(std::shared_ptr<Texture2D>& capture, Image& screen) {
    co_await EndOfFrame();
    capture = ScreenCapture::CaptureScreenshotAsTexture();
    screen = ReadPixels(nullptr);
}

TEST_F(Readback, ScreenCaptureAtTheEndOfTheFrameHoldsTheDrawnFrame) {
    MakeOrthographicCamera(Color::Black());
    MakeSprite(SolidSprite({255, 255, 0, 255}), {0, 0, 0});
    std::shared_ptr<Texture2D> capture;
    Image screen;
    Task<void> task = CaptureAtEndOfFrame(capture, screen);
    Step();
    ASSERT_TRUE(task.IsCompleted());
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->Width(), ScreenWidth);
    EXPECT_EQ(capture->Height(), ScreenHeight);
    EXPECT_EQ(capture->Format(), TextureFormat::RGBA32);
    EXPECT_EQ(capture->GetImage(), screen);
    // The sprite covers pixels 40 to 60, so the centre is yellow and (5, 5) is background.
    EXPECT_EQ(capture->GetPixel(50, 50), (Rgba8{255, 255, 0, 255}));
    EXPECT_EQ(capture->GetPixel(5, 5), (Rgba8{0, 0, 0, 255}));
    // Shows that the captured texture holds the picture on the GPU as well as in its CPU copy.
    EXPECT_EQ(capture->DownloadPixels(), capture->GetImage());
}

}  // namespace
}  // namespace engine
