/*
 * Draws every frame from scratch by testing each pixel's distance to a moving disc and to a fixed
 * ring, then encodes the whole list in one EncodeGif call. The disc is tested first, so it covers
 * the ring where they overlap.
 */
#include "platform/gif/GifSamples.h"

#include "platform/gif/GifEncoder.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Three cosines a third of a turn apart. Each channel stays within 40 to 255 and the hue repeats
// every 1.0: hue 0 gives (255, 94, 94).
engine::Rgba8 HueColour(double hue) {
    const auto channel = [hue](double shift) {
        const double value = 0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * (hue + shift));
        return static_cast<std::uint8_t>(std::lround(40 + 215 * value));
    };
    return {channel(0.0), channel(-1.0 / 3.0), channel(1.0 / 3.0), 255};
}

}  // namespace

std::vector<std::uint8_t> SampleStickerGif(int index, int size, int frames, int delayCentiseconds) {
    const engine::Rgba8 colour = HueColour(index * 0.137);
    const engine::Rgba8 ring = HueColour(index * 0.137 + 0.5);
    const double centre = (size - 1) / 2.0;
    const double orbit = size * 0.3;
    const double disc = size * 0.16;
    std::vector<GifEncodeFrame> out;
    for (int f = 0; f < frames; ++f) {
        // Dividing by `frames` leaves the last frame one step short of the start, so the loop
        // repeats no position: 8 frames end at 315 degrees.
        const double angle = 2.0 * std::numbers::pi * f / frames;
        const double x0 = centre + orbit * std::cos(angle);
        const double y0 = centre + orbit * std::sin(angle);
        GifEncodeFrame frame;
        frame.Pixels = engine::Image(size, size, engine::PixelFormat::RGBA8);
        frame.Pixels.Fill({0, 0, 0, 0});
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (std::hypot(x - x0, y - y0) <= disc) {
                    frame.Pixels.SetPixel(x, y, colour);
                } else if (std::abs(std::hypot(x - centre, y - centre) - orbit) <= size * 0.03) {
                    frame.Pixels.SetPixel(x, y, ring);
                }
            }
        }
        frame.DelayCentiseconds = delayCentiseconds;
        // Without clearing, earlier discs would show through the transparent pixels.
        frame.Disposal = GifDisposal::Background;
        out.push_back(std::move(frame));
    }
    return EncodeGif(size, size, out);
}

}  // namespace platform
