#pragma once
// Writes animated GIFs with giflib: the devserver's sample stickers, the asset pack's packaged
// GIF, and the pictures tests and benchmarks decode. Each frame gets its own colour table: the
// frame's exact colours when it has at most 255, otherwise a fixed 6 x 7 x 6 colour cube (no
// dithering; enough for drawn samples, not meant for photographs). Pixels with alpha below 128
// are written as the frame's transparent colour.
//
// Any thread; no state between calls.

#include "engine/image/Image.h"
#include "platform/gif/GifDecoder.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct GifEncodeFrame {
    // RGBA8, the frame's rectangle; rows bottom-up as every engine::Image.
    engine::Image Pixels;
    // Where the rectangle lies on the canvas, from the canvas's top-left corner (the file's own
    // frame of reference).
    int Left = 0;
    int Top = 0;
    int DelayCentiseconds = 10;
    GifDisposal Disposal = GifDisposal::Background;
    bool Interlaced = false;
};

struct GifEncodeOptions {
    // The looping block's repeat count (0: forever); nothing writes no looping block.
    std::optional<int> LoopCount = 0;
};

// Throws GifError (InvalidArgument) for a canvas outside 1..65535, no frames, a frame that is
// empty, not RGBA8 or does not fit the canvas.
[[nodiscard]] std::vector<std::uint8_t> EncodeGif(int width, int height,
                                                  std::span<const GifEncodeFrame> frames,
                                                  const GifEncodeOptions& options = {});

}  // namespace platform
