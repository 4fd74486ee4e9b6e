#pragma once
// The watermark stamped on saved and shared photos: where it goes on a capture and how it is
// blended, on CPU images. ScreenshotManager works on textures and calls these.
//
// The watermark is scaled to 40 % of the capture's width (keeping its aspect) and placed with its
// top-left corner 60 pixels from the capture's left and top edges. A capture too small to hold
// it there whole gets no watermark at all rather than a cut-off one.

#include "engine/async/ThreadPool.h"
#include "engine/image/Image.h"

namespace trelk {

struct WatermarkPlacement {
    // Columns x .. x + width - 1 and bottom-up rows y .. y + height - 1 of the capture.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // False when the scaled watermark and its margins do not fit inside the capture (or it would
    // be empty); nothing is drawn then.
    bool fits = false;
};

inline constexpr int WatermarkMargin = 60;
inline constexpr double WatermarkWidthFraction = 0.4;

// For a capture of captureWidth x captureHeight and a watermark picture of
// watermarkWidth x watermarkHeight (both above zero).
[[nodiscard]] WatermarkPlacement PlaceWatermark(int captureWidth, int captureHeight,
                                                int watermarkWidth, int watermarkHeight);

// The watermark resampled bilinearly to the placement's size (on `pool`); RGBA8.
[[nodiscard]] engine::Image ScaleWatermark(const engine::Image& watermark,
                                           const WatermarkPlacement& placement,
                                           engine::ThreadPool& pool = engine::ThreadPool::Shared());

// Blends `scaled` (the placement's size) into `capture` at the placement: where the watermark is
// opaque it replaces the pixel, elsewhere each colour channel becomes
// watermark * alpha + capture * (1 - alpha), and the pixel's alpha becomes opaque.
void CompositeWatermark(engine::Image& capture, const engine::Image& scaled,
                        const WatermarkPlacement& placement);

}  // namespace trelk
