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
#include "engine/async/ThreadPool.h"
#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "module/media/Watermark.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vips/vips.h>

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

// vips keeps rows top-down; the same pictures, flipped once outside the timing.
std::vector<std::uint8_t> TopDown(const Image& image) {
    std::vector<std::uint8_t> bytes(image.Pixels().size());
    for (int y = 0; y < image.Height(); ++y) {
        std::memcpy(bytes.data() + static_cast<std::size_t>(y) * image.RowBytes(),
                    image.Row(image.Height() - 1 - y), image.RowBytes());
    }
    return bytes;
}

struct VipsPicture {
    explicit VipsPicture(const Image& image) : pixels(TopDown(image)) {
        VipsImage* bands =
            vips_image_new_from_memory(pixels.data(), pixels.size(), image.Width(), image.Height(),
                                       image.PixelBytes(), VIPS_FORMAT_UCHAR);
        // Bare memory is "multiband"; composite needs to know it is sRGB.
        const int failed = bands == nullptr || vips_copy(bands, &picture, "interpretation",
                                                         VIPS_INTERPRETATION_sRGB, nullptr) != 0;
        if (bands != nullptr) {
            g_object_unref(bands);
        }
        if (failed) {
            throw std::runtime_error(vips_error_buffer());
        }
    }
    ~VipsPicture() { g_object_unref(picture); }
    VipsPicture(const VipsPicture&) = delete;
    VipsPicture& operator=(const VipsPicture&) = delete;

    std::vector<std::uint8_t> pixels;
    VipsImage* picture = nullptr;
};

[[noreturn]] void VipsFailed(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + vips_error_buffer());
}

// Resize (bilinear) and composite, as this project does; the caller unrefs the result.
VipsImage* VipsWatermarked(VipsImage* capture, VipsImage* watermark) {
    const double width = vips_image_get_width(watermark);
    const double height = vips_image_get_height(watermark);
    const trelk::WatermarkPlacement placement = trelk::PlaceWatermark(
        CaptureWidth, CaptureHeight, static_cast<int>(width), static_cast<int>(height));
    VipsImage* scaled = nullptr;
    if (vips_resize(watermark, &scaled, placement.width / width, "vscale",
                    placement.height / height, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0) {
        VipsFailed("vips_resize");
    }
    VipsImage* composed = nullptr;
    const int failed = vips_composite2(capture, scaled, &composed, VIPS_BLEND_MODE_OVER, "x",
                                       placement.x, "y", trelk::WatermarkMargin, nullptr);
    g_object_unref(scaled);
    if (failed != 0) {
        VipsFailed("vips_composite2");
    }
    VipsImage* bytes = nullptr;
    if (vips_cast_uchar(composed, &bytes, nullptr) != 0) {
        VipsFailed("vips_cast_uchar");
    }
    g_object_unref(composed);
    return bytes;
}

std::size_t VipsSave(VipsImage* image, bool png) {
    void* buffer = nullptr;
    std::size_t length = 0;
    const int failed =
        png ? vips_pngsave_buffer(image, &buffer, &length, "compression", PngLevel, nullptr)
            : vips_jpegsave_buffer(image, &buffer, &length, "Q", JpegQuality, nullptr);
    if (failed != 0) {
        VipsFailed(png ? "vips_pngsave_buffer" : "vips_jpegsave_buffer");
    }
    g_free(buffer);
    return length;
}

void BM_Vips_WatermarkAndPng(benchmark::State& state) {
    const VipsPicture capture(Capture());
    const VipsPicture watermark(WatermarkPicture());
    std::size_t size = 0;
    for (auto _ : state) {
        VipsImage* stamped = VipsWatermarked(capture.picture, watermark.picture);
        size = VipsSave(stamped, true);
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
        size = VipsSave(stamped, true);
        // The JPEGs have no alpha.
        VipsImage* flat = nullptr;
        if (vips_flatten(stamped, &flat, nullptr) != 0) {
            VipsFailed("vips_flatten");
        }
        size += VipsSave(flat, false);
        size += VipsSave(camera.picture, false);
        g_object_unref(flat);
        g_object_unref(stamped);
    }
    state.counters["bytes"] = static_cast<double>(size);
}

// Real time: this project's encoder uses every core, and that is what a user waits for.
BENCHMARK(BM_Trelk_WatermarkAndPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vips_WatermarkAndPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Trelk_PublishPictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vips_PublishPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's time and counters for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter()
        : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            Result& result = results[run.run_name.function_name];
            result.milliseconds = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters) {
                result.counters[name] = counter.value;
            }
        }
    }

    struct Result {
        double milliseconds = 0.0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Result> results;
};

void PrintComparison(const SummaryReporter& reporter, const std::string& trelk,
                     const std::string& vips, const std::string& sizeCounter) {
    const auto ours = reporter.results.find(trelk);
    const auto theirs = reporter.results.find(vips);
    if (ours == reporter.results.end() || theirs == reporter.results.end()) {
        return;
    }
    const double oursSize = ours->second.counters.at(sizeCounter);
    const double theirsSize = theirs->second.counters.at(sizeCounter);
    std::printf(
        "%s: %.1f ms, %.0f bytes; libvips %.1f ms, %.0f bytes; time ratio %.2f, size ratio "
        "%.2f\n",
        trelk.c_str(), ours->second.milliseconds, oursSize, theirs->second.milliseconds, theirsSize,
        ours->second.milliseconds / theirs->second.milliseconds, oursSize / theirsSize);
}

void WritePictures(const std::string& folder) {
    engine::SavePngFile(folder + "/trelk.png", Watermarked(Capture()), PngLevel);
    const VipsPicture capture(Capture());
    const VipsPicture watermark(WatermarkPicture());
    VipsImage* stamped = VipsWatermarked(capture.picture, watermark.picture);
    const std::string path = folder + "/vips.png";
    if (vips_pngsave(stamped, path.c_str(), "compression", PngLevel, nullptr) != 0) {
        VipsFailed("vips_pngsave");
    }
    g_object_unref(stamped);
}

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "libvips did not start: %s\n", vips_error_buffer());
        return 1;
    }
    // Every iteration must do the work; vips would otherwise answer repeated operations from its
    // cache.
    vips_cache_set_max(0);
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
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintComparison(reporter, "BM_Trelk_WatermarkAndPng", "BM_Vips_WatermarkAndPng", "pngBytes");
    PrintComparison(reporter, "BM_Trelk_PublishPictures", "BM_Vips_PublishPictures", "bytes");
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
