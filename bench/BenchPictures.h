/*
 * Fills an RGBA image from a formula and a generator with a fixed seed, so benchmarks that ask for
 * the same size work on the same picture.
 */
#pragma once
// Pictures the image benchmarks share.

#include "engine/image/Image.h"

#include <cmath>
#include <cstdint>

namespace engine::bench {

// Gradients, rings and fine texture: compresses like a camera frame, not like a flat colour.
inline Image TestPicture(int width, int height) {
    Image image(width, height, PixelFormat::RGBA8);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.Row(y);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525U + 1013904223U;
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const double ring = 0.5 + 0.5 * std::sin(40.0 * std::hypot(u - 0.4, v - 0.6));
            // The top four bits give 0 to 15, so the grain runs from -8 to 7. All three colours of
            // a pixel share it, and a level of 253 with grain 7 makes 260, which is clamped to
            // 255.
            const int grain = static_cast<int>(noise >> 28) - 8;
            auto channel = [grain](double value) {
                const int level = static_cast<int>(value) + grain;
                return static_cast<std::uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
            };
            row[x * 4 + 0] = channel(255.0 * u * ring);
            row[x * 4 + 1] = channel(255.0 * v);
            row[x * 4 + 2] = channel(255.0 * (1.0 - u) * (1.0 - ring * 0.5));
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

}  // namespace engine::bench
