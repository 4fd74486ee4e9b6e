// What a saved photo costs: the watermark stamped on a 1080 x 2340 capture and the gallery PNG
// written from it, next to the same work done by libvips in the same process on the same pixels
// at the same PNG compression level (its own resize, composite and PNG writer). The publishing
// variant adds the two JPEGs the publishing flow writes (the watermarked photo and the plain
// camera picture). After the runs the program prints the ratios of the times and of the sizes.
//
//   build/bench/bench_photo [--benchmark_min_time=2] [--write_pictures=DIR]
//
// --write_pictures writes both watermarked PNGs into DIR first, to look at.

#include "bench/BenchPictures.h"
#include "bench/VipsYardstick.h"
#include "engine/async/ThreadPool.h"
#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "module/media/Watermark.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::Image;
using engine::PixelFormat;

constexpr int CaptureWidth = 1080;
constexpr int CaptureHeight = 2340;
constexpr int PngLevel = 6;
constexpr int JpegQuality = engine::DefaultJpegQuality;

// A camera frame with the app's interface over it: bars at the top and bottom and a round
// capture button, flat colours with hard edges as a rendered UI has.
const Image& Capture() {
    static const Image capture = [] {
        Image image = engine::bench::TestPicture(CaptureWidth, CaptureHeight);
        for (int y = 0; y < CaptureHeight; ++y) {
            std::uint8_t* row = image.Row(y);
            for (int x = 0; x < CaptureWidth; ++x) {
                const bool bar = y < 260 || y >= CaptureHeight - 160;
                const bool button = std::hypot(x - 540.0, y - 420.0) < 90.0;
                if (bar || button) {
                    const bool light = button || (bar && (x / 120) % 3 == 1 && y % 160 > 40);
                    std::memset(row + x * 4, light ? 235 : 28, 3);
                }
            }
        }
        return image;
    }();
    return capture;
}

// The asset pack's watermark (1000 x 250, white letters with a grey shadow on clear); a stand-in of
// the same size with soft edges and a half-transparent band when the pack is not built.
const Image& WatermarkPicture() {
    static const Image watermark = [] {
        const std::filesystem::path pack =
            std::filesystem::path(TRELK_ASSET_PACK_DIR) / "textures" / "Watermark.png";
        if (std::filesystem::exists(pack)) {
            return engine::LoadImageFile(pack).ConvertTo(PixelFormat::RGBA8);
        }
        Image image(1000, 250, PixelFormat::RGBA8);
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 0; x < image.Width(); ++x) {
                const double stroke = std::abs(std::sin(x * 0.05) * std::cos(y * 0.04));
                const int alpha =
                    stroke > 0.7 ? 255
                                 : (stroke > 0.6 ? static_cast<int>((stroke - 0.6) * 2550) : 0);
                const int band = (y > 200 && y < 230) ? 128 : 0;
                image.SetPixel(x, y,
                               {255, 255, 255, static_cast<std::uint8_t>(std::max(alpha, band))});
            }
        }
        return image;
    }();
    return watermark;
}

// The plain camera picture of the publishing flow.
const Image& CameraPicture() {
    static const Image camera =
        engine::bench::TestPicture(CaptureWidth, CaptureHeight).ConvertTo(PixelFormat::RGB8);
    return camera;
}

// ---- this project ----

Image Watermarked(const Image& capture) {
    const Image& watermark = WatermarkPicture();
    Image stamped = capture;
    const trelk::WatermarkPlacement placement = trelk::PlaceWatermark(
        capture.Width(), capture.Height(), watermark.Width(), watermark.Height());
    trelk::CompositeWatermark(stamped, trelk::ScaleWatermark(watermark, placement), placement);
    return stamped;
}

void BM_Trelk_WatermarkAndPng(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> png = engine::EncodePng(Watermarked(Capture()), PngLevel);
        size = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["pngBytes"] = static_cast<double>(size);
    state.counters["threads"] = engine::ThreadPool::Shared().WorkerCount() + 1;
}

void BM_Trelk_PublishPictures(benchmark::State& state) {
    std::size_t size = 0;
    for (auto _ : state) {
        const Image stamped = Watermarked(Capture());
        const std::vector<std::uint8_t> png = engine::EncodePng(stamped, PngLevel);
        const std::vector<std::uint8_t> photo = engine::EncodeJpeg(stamped, JpegQuality);
        const std::vector<std::uint8_t> camera = engine::EncodeJpeg(CameraPicture(), JpegQuality);
        size = png.size() + photo.size() + camera.size();
        benchmark::DoNotOptimize(camera.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}

// ---- libvips ----

using bench::VipsJpeg;
using bench::VipsPicture;
using bench::VipsPng;
using bench::VipsWatermarked;

void BM_Vips_WatermarkAndPng(benchmark::State& state) {
    const VipsPicture capture(Capture());
    const VipsPicture watermark(WatermarkPicture());
    std::size_t size = 0;
    for (auto _ : state) {
        VipsImage* stamped = VipsWatermarked(capture.picture, watermark.picture);
        size = VipsPng(stamped, PngLevel);
        g_object_unref(stamped);
    }
    state.counters["pngBytes"] = static_cast<double>(size);
}

void BM_Vips_PublishPictures(benchmark::State& state) {
    const VipsPicture capture(Capture());
    const VipsPicture watermark(WatermarkPicture());
    const VipsPicture camera(CameraPicture());
    std::size_t size = 0;
    for (auto _ : state) {
        VipsImage* stamped = VipsWatermarked(capture.picture, watermark.picture);
        size = VipsPng(stamped, PngLevel);
        // The JPEGs have no alpha: VipsJpeg flattens the stamped photo first.
        size += VipsJpeg(stamped, JpegQuality);
        size += VipsJpeg(camera.picture, JpegQuality);
        g_object_unref(stamped);
    }
    state.counters["bytes"] = static_cast<double>(size);
}

// Real time: this project's encoder uses every core, and that is what a user waits for.
BENCHMARK(BM_Trelk_WatermarkAndPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vips_WatermarkAndPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Trelk_PublishPictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vips_PublishPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintComparison(const bench::SummaryReporter& reporter, const std::string& trelk,
                     const std::string& vips, const std::string& sizeCounter) {
    const bench::SummaryReporter::Result* ours = reporter.Find(trelk);
    const bench::SummaryReporter::Result* theirs = reporter.Find(vips);
    if (ours == nullptr || theirs == nullptr) {
        return;
    }
    const double oursSize = ours->counters.at(sizeCounter);
    const double theirsSize = theirs->counters.at(sizeCounter);
    std::printf(
        "%s: %.1f ms, %.0f bytes; libvips %.1f ms, %.0f bytes; time ratio %.2f, size ratio "
        "%.2f\n",
        trelk.c_str(), ours->milliseconds, oursSize, theirs->milliseconds, theirsSize,
        ours->milliseconds / theirs->milliseconds, oursSize / theirsSize);
}

void WritePictures(const std::string& folder) {
    engine::SavePngFile(folder + "/trelk.png", Watermarked(Capture()), PngLevel);
    const VipsPicture capture(Capture());
    const VipsPicture watermark(WatermarkPicture());
    VipsImage* stamped = VipsWatermarked(capture.picture, watermark.picture);
    const std::string path = folder + "/vips.png";
    if (vips_pngsave(stamped, path.c_str(), "compression", PngLevel, nullptr) != 0) {
        bench::VipsFailed("vips_pngsave");
    }
    g_object_unref(stamped);
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::StartVips(argv[0])) {
        return 1;
    }
    constexpr std::string_view WriteFlag = "--write_pictures=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(WriteFlag)) {
            WritePictures(std::string(argument.substr(WriteFlag.size())));
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintComparison(reporter, "BM_Trelk_WatermarkAndPng", "BM_Vips_WatermarkAndPng", "pngBytes");
    PrintComparison(reporter, "BM_Trelk_PublishPictures", "BM_Vips_PublishPictures", "bytes");
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
