#pragma once
// Sample animated stickers drawn here, for places that need real GIFs without any outside
// service: the devserver's trending stand-in, the asset pack's packaged GIF, tests and benchmarks.
// Sticker `index` is a disc of its own colour going once round a ring of another colour, on a
// transparent background, looping forever. Any thread.

#include <cstdint>
#include <vector>

namespace platform {

// `size` pixels square, `frames` frames of `delayCentiseconds` each.
[[nodiscard]] std::vector<std::uint8_t> SampleStickerGif(int index, int size, int frames = 8,
                                                         int delayCentiseconds = 8);

}  // namespace platform
