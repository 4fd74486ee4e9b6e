// Speed of a full phone frame on the GPU path: a 1080 x 2340 screen with a camera background,
// 50 sprites and 10 world-space texts, drawn by the render pipeline and captured at the end of
// the frame (synchronously, and through the fenced asynchronous read-back). On this machine the
// GPU is Mesa's llvmpipe, so the figures are CPU rasterisation, not a phone GPU's.

#include "PhoneScene.h"

#include "engine/render/Readback.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/TextRenderer.h"
#include "engine/render/Texture2D.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using namespace engine;
using bench::PhoneScene;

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
    state.counters["drawCalls"] = scene.pipeline.LastFrameStats().drawCalls;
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
            completed += r.HasError() ? 0 : 1;
        });
    }
    while (AsyncGPUReadback::PendingCount() > 0) {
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
