// CPU per frame of the UI drawn on the GPU: the phone scene of bench_render (1080 x 2340, camera
// background, 50 sprites, 10 world-space texts) with a screen-space canvas of 200 UI elements
// over it: a grid of sticker cells from one sprite sheet, sliced buttons, plain panels, filled
// indicators, raw pictures and texts in two fonts, part of them under a mask. The goal is the
// main thread's CPU time, the benchmark's CPU column (the one-pixel read that ends each frame
// waits for the GPU without using the main thread).
//   BM_UiFrame/0  the scene alone (the canvas inactive): bench_render's frame, for comparison
//   BM_UiFrame/1  with the UI, nothing changing
//   BM_UiFrame/2  with the UI, half of the elements changing every frame (colours, fills,
//                 positions, and a text's content in half of the texts)
//   BM_UiBuild/1, /2  the canvas renderer's own share of those frames (no drawing)
// Counters: the frame's draw calls, the UI's share of them, and the UI elements drawn.
//
// llvmpipe rasterises on threads of its own, but shades vertices and sets up and bins triangles
// on the thread that draws, so on this machine the CPU column holds that GPU work too. Run with
// GALLIUM_NOOP=1 (Mesa's driver that takes every command and does nothing) for the main thread's
// CPU without any of the software GPU's work: the engine's own cost of a frame.

#include "PhoneScene.h"

#include "engine/render/CanvasRenderer.h"
#include "engine/render/Font.h"
#include "engine/render/Readback.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/render/UiFonts.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace engine;

class UiScreen {
public:
    UiScreen() {
        auto sans = Font::Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        auto serif = Font::Load("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
        UiFonts::SetDefault(sans);

        // One sticker sheet of 4 x 4 cells, a button frame and two pictures.
        auto sheet = bench::Pattern(512, 90);
        std::vector<std::shared_ptr<Sprite>> cells;
        for (int i = 0; i < 16; ++i) {
            cells.push_back(Sprite::Create(sheet, Rect(static_cast<float>(i % 4) * 128,
                                                       static_cast<float>(i / 4) * 128, 128, 128)));
        }
        auto frame = Sprite::Create(bench::Pattern(64, 10), Rect(0, 0, 64, 64));
        frame->SetBorder({16, 16, 16, 16});
        const std::shared_ptr<Texture> pictures[2] = {bench::Pattern(256, 200),
                                                      bench::Pattern(256, 30)};

        canvas = CreateCanvas("UI");
        canvas->SetReferenceResolution({1080, 2340}, 0.5f);
        GameObject& root = canvas->GetGameObject();
        auto place = [](GameObject& object, Vector2 position, Vector2 size) {
            auto& rect = *object.GetComponent<RectTransform>();
            rect.SetAnchors({0, 0}, {0, 0});
            rect.SetPivot({0, 0});
            rect.SetAnchoredPosition(position);
            rect.SetSizeDelta(size);
        };
        // 60 sticker cells in a masked list: 6 columns of 10 rows.
        auto list = CreateUiObject("StickerList", root);
        place(*list, {40, 300}, {1000, 1500});
        list->AddComponent<RectMask>();
        for (int i = 0; i < 60; ++i) {
            auto cell = CreateUiObject("Cell", *list);
            place(*cell, {static_cast<float>(i % 6) * 165 + 10, static_cast<float>(i / 6) * 150},
                  {140, 140});
            auto image = cell->AddComponent<UiImage>();
            image->SetSprite(cells[static_cast<size_t>(i) % cells.size()]);
            image->SetPreserveAspect(true);
            images.push_back(image);
            moving.push_back(cell->GetComponent<RectTransform>());
        }
        // 40 plain panels and 20 sliced buttons along the edges.
        for (int i = 0; i < 40; ++i) {
            auto panel = CreateUiObject("Panel", root);
            place(*panel, {static_cast<float>(i % 10) * 108, i < 20 ? 40.0f : 2200.0f}, {100, 80});
            auto image = panel->AddComponent<UiImage>();
            image->SetColor(Color(0.1f * static_cast<float>(i % 10), 0.4f, 0.6f, 0.8f));
            images.push_back(image);
        }
        for (int i = 0; i < 20; ++i) {
            auto button = CreateUiObject("Button", root);
            place(*button,
                  {static_cast<float>(i % 5) * 216, 1850.0f + static_cast<float>(i / 5) * 80},
                  {200, 70});
            auto image = button->AddComponent<UiImage>();
            image->SetSprite(frame);
            image->SetType(ImageType::Sliced);
            images.push_back(image);
        }
        // 20 filled indicators, 10 raw pictures.
        for (int i = 0; i < 20; ++i) {
            auto indicator = CreateUiObject("Indicator", root);
            place(*indicator,
                  {static_cast<float>(i % 10) * 108, 140.0f + static_cast<float>(i / 10) * 80},
                  {70, 70});
            auto image = indicator->AddComponent<UiImage>();
            image->SetType(ImageType::Filled);
            image->SetFillMethod(i % 2 == 0 ? FillMethod::Radial360 : FillMethod::Horizontal);
            fills.push_back(image);
        }
        for (int i = 0; i < 10; ++i) {
            auto picture = CreateUiObject("Picture", root);
            place(*picture, {static_cast<float>(i) * 108, 2120}, {100, 70});
            picture->AddComponent<RawImage>()->SetTexture(pictures[i % 2]);
        }
        // 50 texts: labels on the buttons and panels, in two fonts.
        for (int i = 0; i < 50; ++i) {
            auto label = CreateUiObject("Label", root);
            place(*label,
                  {static_cast<float>(i % 5) * 216, 1830.0f + static_cast<float>(i / 5) * 45},
                  {200, 40});
            auto text = label->AddComponent<Text>();
            text->SetFont(i % 2 == 0 ? sans : serif);
            text->SetFontSize(28);
            text->SetAlignment(TextAnchor::MiddleCenter);
            text->SetText("Label " + std::to_string(i));
            texts.push_back(text);
        }
    }

    // Half of the 200 elements change: 50 image colours, 20 fills, 5 cell positions and 25 texts.
    void Change(int frame) {
        const float phase = static_cast<float>(frame % 60) / 60.0f;
        for (size_t i = 0; i < 50; ++i) {
            images[i * 2]->SetColor(Color(phase, 1.0f - phase, 0.5f, 1.0f));
        }
        for (auto& fill : fills) {
            fill->SetFillAmount(phase);
        }
        for (size_t i = 0; i < 5; ++i) {
            auto& rect = *moving[i];
            rect.SetAnchoredPosition(rect.AnchoredPosition() +
                                     Vector2(0, phase > 0.5f ? 1.0f : -1.0f));
        }
        for (size_t i = 0; i < texts.size(); i += 2) {
            texts[i]->SetText("Score " + std::to_string(frame * 7 + static_cast<int>(i)));
        }
    }

    Handle<Canvas> canvas;
    std::vector<Handle<UiImage>> images;
    std::vector<Handle<UiImage>> fills;
    std::vector<Handle<RectTransform>> moving;
    std::vector<Handle<Text>> texts;
};

struct Setup {
    bench::PhoneScene scene;
    UiScreen ui;
};

Setup& Get() {
    static Setup setup;
    return setup;
}

void BM_UiFrame(benchmark::State& state) {
    Setup& setup = Get();
    const int64_t mode = state.range(0);
    setup.ui.canvas->GetGameObject().SetActive(mode > 0);
    int frame = 0;
    setup.scene.runtime.Step();  // layouts and glyphs of this mode in place
    for (auto _ : state) {
        if (mode == 2) {
            setup.ui.Change(++frame);
        }
        setup.scene.runtime.Step();
        Image pixel = ReadPixels(nullptr, {540, 1170, 1, 1});
        benchmark::DoNotOptimize(pixel.Pixels().data());
    }
    const auto& stats = setup.scene.pipeline.LastFrameStats();
    state.counters["drawCalls"] = stats.drawCalls;
    state.counters["uiDrawCalls"] = stats.uiDrawCalls;
    state.counters["uiElements"] = setup.scene.pipeline.Canvases().LastFrameStats().elements;
}

// The canvas renderer's own work per frame, without drawing: the layout pass, the walk over the
// canvases, text layout of changed texts, geometry and batches, and the buffer upload.
void BM_UiBuild(benchmark::State& state) {
    Setup& setup = Get();
    setup.ui.canvas->GetGameObject().SetActive(true);
    int frame = 0;
    for (auto _ : state) {
        if (state.range(0) == 2) {
            setup.ui.Change(++frame);
        }
        setup.scene.pipeline.Canvases().BeginFrame();
    }
    state.counters["batches"] = setup.scene.pipeline.Canvases().LastFrameStats().batches;
}

BENCHMARK(BM_UiFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(4.0);
BENCHMARK(BM_UiBuild)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
