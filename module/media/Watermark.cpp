/*
 * Works out where a watermark goes on a capture, resizes it to that size and blends it in. The
 * placement ties the steps together: it is computed first, its fits flag must be checked by the
 * caller, and the same placement then goes to both scaling and blending, which only assert that it
 * matches.
 */
#include "module/media/Watermark.h"

#include "engine/image/ImageOps.h"

#include <cassert>
#include <cstdint>

namespace trelk {

WatermarkPlacement PlaceWatermark(int captureWidth, int captureHeight, int watermarkWidth,
                                  int watermarkHeight) {
    WatermarkPlacement placement;
    // Truncated, as the width is a whole number of pixels; the height keeps the aspect in integer
    // arithmetic (64-bit: a wide watermark would overflow 32 bits).
    placement.width = static_cast<int>(captureWidth * WatermarkWidthFraction);
    // A capture 1081 wide gives a width of 432 (from 432.4), and a 500 x 100 watermark then gets a
    // height of 43200 / 500 = 86.
    placement.height =
        watermarkWidth > 0
            ? static_cast<int>(std::int64_t{placement.width} * watermarkHeight / watermarkWidth)
            : 0;
    placement.x = WatermarkMargin;
    // Rows count from the bottom, so the top margin is taken off the height: for 1920 rows and a
    // height of 86, y is 1774 and the watermark ends at row 1859, with 60 rows above it.
    placement.y = captureHeight - placement.height - WatermarkMargin;
    // The right and bottom edges need no margin: a capture 99 wide gets a width of 39 and just
    // fits (60 + 39 = 99), while one 98 wide also gets 39 and does not.
    placement.fits = placement.width >= 1 && placement.height >= 1 &&
                     placement.x + placement.width <= captureWidth && placement.y >= 0;
    return placement;
}

engine::Image ScaleWatermark(const engine::Image& watermark, const WatermarkPlacement& placement,
                             engine::ThreadPool& pool) {
    assert(placement.fits && "ScaleWatermark: the watermark has no room on this capture");
    return engine::Resize(watermark.ConvertTo(engine::PixelFormat::RGBA8), placement.width,
                          placement.height, pool);
}

void CompositeWatermark(engine::Image& capture, const engine::Image& scaled,
                        const WatermarkPlacement& placement) {
    assert(placement.fits && scaled.Width() == placement.width &&
           scaled.Height() == placement.height && scaled.Format() == engine::PixelFormat::RGBA8 &&
           "CompositeWatermark: the scaled watermark does not match its placement");
    const int bpp = capture.PixelBytes();
    const bool hasAlpha = capture.Format() == engine::PixelFormat::RGBA8;
    for (int row = 0; row < placement.height; ++row) {
        const std::uint8_t* source = scaled.Row(row);
        std::uint8_t* target = capture.Row(placement.y + row) + placement.x * bpp;
        for (int column = 0; column < placement.width; ++column, source += 4, target += bpp) {
            const unsigned alpha = source[3];
            if (alpha == 255) {
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
            } else {
                // Rounded to the nearest value; alpha 0 keeps the capture's colour exactly.
                for (int c = 0; c < 3; ++c) {
                    // Adding 127 before the division does the rounding: 201 over 100 at alpha 128
                    // is 38428 / 255, which would truncate to 150 and becomes 151. The largest
                    // possible sum still gives 255, so the cast loses nothing.
                    target[c] = static_cast<std::uint8_t>(
                        (source[c] * alpha + target[c] * (255 - alpha) + 127) / 255);
                }
            }
            if (hasAlpha) {
                target[3] = 255;
            }
        }
    }
}

}  // namespace trelk
