// Speed of a full phone frame on the GPU path: a 1080 x 2340 screen with a camera background,
// 50 sprites and 10 world-space texts, drawn by the render pipeline and captured at the end of
// the frame (synchronously, and through the fenced asynchronous read-back). On this machine the
// GPU is Mesa's llvmpipe, so the figures are CPU rasterisation, not a phone GPU's.

#include "engine/base/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraBackground.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/Font.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;

std::shared_ptr<Texture2D> Pattern(int size, uint8_t seed) {
    Image image(size, size, PixelFormat::RGBA8);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            bool inside =
                (x - size / 2) * (x - size / 2) + (y - size / 2) * (y - size / 2) < size * size / 4;
            image.SetPixel(
                x, y,
                {static_cast<uint8_t>(x * 255 / size + seed), static_cast<uint8_t>(y * 255 / size),
                 static_cast<uint8_t>(seed * 3), static_cast<uint8_t>(inside ? 255 : 0)});
        }
    }
    auto texture = Texture2D::FromImage(std::move(image));
    texture->Apply();
    return texture;
}

// The benchmark is its own entry point: it installs the headless device at a phone's screen.
bool InstallPhoneScreen() {
    Screen::SetResolution(1080, 2340);
    if (!GraphicsDevice::Exists()) {
        GraphicsDevice::Install(EglPlatform::CreateHeadless(Screen::width(), Screen::height()));
    }
    return true;
}

// One phone frame's scene on a frame loop with its world and pipeline.
class PhoneScene {
public:
    PhoneScene() {
        auto cameraObject = GameObject::Create("Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->transform().SetPosition({0, 0, -10});
        auto camera = cameraObject->AddComponent<Camera>();
        camera->SetFieldOfView(60);
        auto background = Material::Create("Camera/Background");
        background->SetMainTexture(Pattern(512, 40));
        cameraObject->AddComponent<CameraBackground>(background);

        std::vector<std::shared_ptr<Sprite>> sprites;
        for (int i = 0; i < 5; ++i) {
            auto texture = Pattern(256, static_cast<uint8_t>(i * 50));
            sprites.push_back(Sprite::Create(texture, Rect(0, 0, 256, 256), {0.5f, 0.5f}, 100));
        }
        for (int i = 0; i < 50; ++i) {
            auto object = GameObject::Create("Sprite");
            object->transform().SetPosition({static_cast<float>(i % 5) * 1.6f - 3.2f,
                                             static_cast<float>(i / 5) * 1.1f - 5.0f,
                                             static_cast<float>(i % 7) * 0.3f});
            auto renderer = object->AddComponent<SpriteRenderer>();
            renderer->SetSprite(sprites[static_cast<size_t>(i) % sprites.size()]);
            renderer->SetSortingOrder(i % 4);
        }
        auto font = Font::Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        for (int i = 0; i < 10; ++i) {
            auto object = GameObject::Create("Text");
            object->transform().SetPosition({0, static_cast<float>(i) - 4.5f, -1});
            auto text = object->AddComponent<TextRenderer>();
            text->SetFont(font);
            text->SetFontSize(0.35f);
            text->SetRectSize({5, 1});
            text->SetAlignment(TextAlignment::Center);
            text->SetText("Trelk text sticker " + std::to_string(i));
            text->SetSortingOrder(10);
            texts.push_back(text);
        }
        runtime.Step();  // shaders compiled, textures and glyphs uploaded
    }

    bool installed = InstallPhoneScreen();
    testing::Runtime runtime;
    RenderPipeline pipeline{runtime.Loop()};
    std::vector<Handle<TextRenderer>> texts;
};

PhoneScene& Scene() {
    static PhoneScene scene;
    return scene;
}

// Drawing only; a one-pixel read waits for the GPU so that the time covers the whole frame.
void BM_RenderFrame(benchmark::State& state) {
    PhoneScene& scene = Scene();
    for (auto _ : state) {
        scene.runtime.Step();
        Image pixel = ReadPixels(nullptr, {540, 1170, 1, 1});
        benchmark::DoNotOptimize(pixel.Pixels().data());
    }
    state.counters["drawCalls"] = scene.pipeline.lastFrameStats().drawCalls;
}

// The frame plus a screenshot into a new texture (read-back and upload), as a photo capture does.
void BM_RenderAndCaptureFrame(benchmark::State& state) {
    PhoneScene& scene = Scene();
    for (auto _ : state) {
        scene.runtime.Step();
        auto capture = ScreenCapture::CaptureScreenshotAsTexture();
        benchmark::DoNotOptimize(capture.get());
    }
    state.SetBytesProcessed(state.iterations() * 1080 * 2340 * 4);
}

// The frame plus the synchronous read-back alone (no texture).
void BM_RenderAndReadPixels(benchmark::State& state) {
    PhoneScene& scene = Scene();
    for (auto _ : state) {
        scene.runtime.Step();
        Image screen = ReadPixels(nullptr);
        benchmark::DoNotOptimize(screen.Pixels().data());
    }
    state.SetBytesProcessed(state.iterations() * 1080 * 2340 * 4);
}

// A read-back requested every frame and completed by the pipeline a frame later, as the video
// recorder's material input does; steady state of one frame in flight.
void BM_RenderWithAsyncReadback(benchmark::State& state) {
    PhoneScene& scene = Scene();
    int64_t completed = 0;
    for (auto _ : state) {
        scene.runtime.Step();
        (void)AsyncGPUReadback::Request(nullptr, [&completed](const AsyncGPUReadbackRequest& r) {
            completed += r.hasError() ? 0 : 1;
        });
    }
    while (AsyncGPUReadback::pendingCount() > 0) {
        scene.runtime.Step();
    }
    state.counters["completed"] = static_cast<double>(completed);
    state.SetBytesProcessed(state.iterations() * 1080 * 2340 * 4);
}

// Text whose content changes every frame: layout, shaping and mesh rebuilds for all ten texts.
void BM_RenderFrameWithChangingTexts(benchmark::State& state) {
    PhoneScene& scene = Scene();
    int counter = 0;
    for (auto _ : state) {
        for (auto& text : scene.texts) {
            text->SetText("Score " + std::to_string(counter++));
        }
        scene.runtime.Step();
        Image pixel = ReadPixels(nullptr, {540, 1170, 1, 1});
        benchmark::DoNotOptimize(pixel.Pixels().data());
    }
}

BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderAndCaptureFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderAndReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderWithAsyncReadback)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderFrameWithChangingTexts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
