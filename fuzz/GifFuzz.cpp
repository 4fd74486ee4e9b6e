// Fuzzes the GIF decoder with bytes as the network brings them (trending previews, placed
// stickers, packaged GIFs). Bad bytes must fail with GifError and nothing else; whatever opens
// must keep to the limits (canvas, frame count, decode budget) and give RGBA frames of the
// canvas's size, numbered in order, as many as it announced.
#include "fuzz/FuzzSupport.h"
#include "platform/gif/GifDecoder.h"
#include "platform/gif/GifError.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using platform::GifDecoder;
using platform::GifError;

// Small enough that a hostile header cannot make the fuzzer spend its time composing pixels.
constexpr platform::GifDecodeLimits Limits{.MaxWidth = 256,
                                           .MaxHeight = 256,
                                           .MaxFrames = 64,
                                           .MaxEncodedBytes = 1 << 20,
                                           .MaxDecodedPixels = 1 << 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto decoder = GifDecoder::Open(std::vector<std::uint8_t>(data, data + size), Limits);
        const platform::GifInfo& info = decoder->Info();
        fuzz::Check(info.Width >= 1 && info.Width <= Limits.MaxWidth && info.Height >= 1 &&
                        info.Height <= Limits.MaxHeight,
                    "an opened GIF keeps to the canvas limits");
        fuzz::Check(info.FrameCount >= 1 && info.FrameCount <= Limits.MaxFrames,
                    "an opened GIF has frames, no more than the limit");
        fuzz::Check(info.DecodedPixels <= Limits.MaxDecodedPixels,
                    "an opened GIF keeps to the decode budget");
        platform::GifFrame frame;
        int frames = 0;
        while (decoder->ReadFrame(frame)) {
            const engine::Image& pixels = frame.Pixels;
            fuzz::Check(pixels.Format() == engine::PixelFormat::RGBA8, "frames are RGBA8");
            fuzz::Check(pixels.Width() == info.Width && pixels.Height() == info.Height,
                        "every frame is the canvas's size");
            fuzz::Check(frame.Index == frames, "frames are numbered in order");
            fuzz::Check(frame.DelaySeconds > 0, "every frame stays a while");
            ++frames;
        }
        fuzz::Check(frames == info.FrameCount, "a pass gives the frames the file announced");
        decoder->Rewind();
        fuzz::Check(decoder->ReadFrame(frame) && frame.Index == 0, "a rewound pass starts again");
    } catch (const GifError& error) {
        fuzz::Check(error.what()[0] != '\0', "a refusal names its cause");
    }
    return 0;
}
