#pragma once
// libvips as the yardstick of the picture benchmarks: the same pixels handed to libvips in the
// same process, its own resize, composite and PNG/JPEG writers, and a console reporter that keeps
// each run's time and counters so a benchmark can print ratios at the end. libvips is only a
// yardstick; the module never links it.

#include "engine/image/Image.h"
#include "module/media/Watermark.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

[[noreturn]] inline void VipsFailed(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + vips_error_buffer());
}

// An engine picture as an sRGB vips image. vips keeps rows top-down, the engine bottom-up: the
// rows are flipped once here, outside any timing.
struct VipsPicture {
    explicit VipsPicture(const engine::Image& image) : pixels(TopDown(image)) {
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
            VipsFailed("vips_copy");
        }
    }
    ~VipsPicture() { g_object_unref(picture); }
    VipsPicture(const VipsPicture&) = delete;
    VipsPicture& operator=(const VipsPicture&) = delete;

    static std::vector<std::uint8_t> TopDown(const engine::Image& image) {
        std::vector<std::uint8_t> bytes(image.Pixels().size());
        for (int y = 0; y < image.Height(); ++y) {
            std::memcpy(bytes.data() + static_cast<std::size_t>(y) * image.RowBytes(),
                        image.Row(image.Height() - 1 - y), image.RowBytes());
        }
        return bytes;
    }

    std::vector<std::uint8_t> pixels;
    VipsImage* picture = nullptr;
};

// The watermark resized (bilinear) to the module's placement and composited over the capture, as
// the module does; the caller unrefs the result.
inline VipsImage* VipsWatermarked(VipsImage* capture, VipsImage* watermark) {
    const double width = vips_image_get_width(watermark);
    const double height = vips_image_get_height(watermark);
    const trelk::WatermarkPlacement placement =
        trelk::PlaceWatermark(vips_image_get_width(capture), vips_image_get_height(capture),
                              static_cast<int>(width), static_cast<int>(height));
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

// Encodes into memory; the encoded size. An image with alpha is flattened first for a JPEG.
inline std::size_t VipsPng(VipsImage* image, int compressionLevel) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(image, &buffer, &length, "compression", compressionLevel, nullptr) !=
        0) {
        VipsFailed("vips_pngsave_buffer");
    }
    g_free(buffer);
    return length;
}

inline std::size_t VipsJpeg(VipsImage* image, int quality) {
    VipsImage* flat = nullptr;
    if (vips_image_hasalpha(image) != 0) {
        if (vips_flatten(image, &flat, nullptr) != 0) {
            VipsFailed("vips_flatten");
        }
        image = flat;
    }
    void* buffer = nullptr;
    std::size_t length = 0;
    const int failed = vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, nullptr);
    if (flat != nullptr) {
        g_object_unref(flat);
    }
    if (failed != 0) {
        VipsFailed("vips_jpegsave_buffer");
    }
    g_free(buffer);
    return length;
}

// Starts libvips with its operation cache off: every iteration must do the work, which vips would
// otherwise answer from its cache. False (with the reason on stderr) when it cannot start.
inline bool StartVips(const char* argv0) {
    if (VIPS_INIT(argv0) != 0) {
        std::fprintf(stderr, "libvips did not start: %s\n", vips_error_buffer());
        return false;
    }
    vips_cache_set_max(0);
    return true;
}

// The console table, and each run's adjusted real time and counters by benchmark name.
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
    // Null when that benchmark did not run (filtered out).
    [[nodiscard]] const Result* Find(const std::string& name) const {
        const auto found = results.find(name);
        return found == results.end() ? nullptr : &found->second;
    }
    std::map<std::string, Result> results;
};

}  // namespace bench
