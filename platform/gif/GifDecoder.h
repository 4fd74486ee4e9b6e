#pragma once
// Reads an animated (or still) GIF from memory with giflib and gives its frames one by one,
// each composed onto the canvas as a viewer shows it: frames drawn at their place on the logical
// screen, transparent pixels leaving what was there, and the previous frame disposed of as it
// asked (left in place, cleared to transparent, or restored to what was there before it).
// Frames are RGBA pictures of the canvas's size, rows bottom-up as engine::Image keeps them.
//
// The bytes usually come from the network, so they are judged before a single pixel is decoded:
// Open walks every block of the file (without decompressing) and refuses a file that is not a
// GIF, ends inside a block, declares sizes or frame counts over the limits, or would cost more
// than the decode budget to play once (an "LZW bomb": a few bytes that expand to billions of
// pixels). Compressed data that turns out to be broken is found while decoding: ReadFrame
// throws. Either way a GifError names the cause; nothing else escapes and nothing crashes.
//
// Memory stays bounded whatever the file: the decoder holds the bytes, one canvas, one saved
// canvas for frames that restore what was under them, and one row; frames are composed as they
// are read, never all held.
//
// Not thread-safe: one thread at a time (the player's decode thread, or a test).

#include "engine/image/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

struct GifDecodeLimits {
    // The canvas (logical screen) and each frame's rectangle.
    int MaxWidth = 2048;
    int MaxHeight = 2048;
    int MaxFrames = 4096;
    std::int64_t MaxEncodedBytes = std::int64_t{16} * 1024 * 1024;
    // The decode budget: pixels one pass through the animation may cost, counting every frame's
    // own rectangle (decompressed) and the canvas it is composed onto (copied out).
    std::int64_t MaxDecodedPixels = std::int64_t{128} * 1024 * 1024;
};

// How a frame leaves the canvas for the next one.
enum class GifDisposal {
    Unspecified = 0,  // as Keep
    Keep = 1,
    Background = 2,  // its rectangle cleared to transparent
    Previous = 3,    // its rectangle restored to what was there before it was drawn
};

struct GifInfo {
    // The canvas, pixels.
    int Width = 0;
    int Height = 0;
    int FrameCount = 0;
    // One pass with the delays as they are played (see GifDecoder::DelaySeconds).
    double DurationSeconds = 0.0;
    // From the file's looping block: 0 for forever, N for N repeats; nothing when there is none.
    std::optional<int> LoopCount;
    // What one pass costs under the decode budget.
    std::int64_t DecodedPixels = 0;
    std::int64_t EncodedBytes = 0;
};

struct GifFrame {
    engine::Image Pixels;  // RGBA8, Info().Width x Info().Height, rows bottom-up
    // How long the frame stays before the next one, seconds.
    double DelaySeconds = 0.0;
    // 0 for the first frame of each pass.
    int Index = 0;
};

class GifDecoder {
public:
    // Throws GifError: NotAGif, Truncated, TooLarge, Corrupt.
    [[nodiscard]] static std::unique_ptr<GifDecoder> Open(std::vector<std::uint8_t> bytes,
                                                          const GifDecodeLimits& limits = {});
    // The same for a file; Io when it cannot be read, TooLarge before reading one that is over
    // MaxEncodedBytes.
    [[nodiscard]] static std::unique_ptr<GifDecoder> OpenFile(const std::filesystem::path& file,
                                                              const GifDecodeLimits& limits = {});
    // Whether the bytes start with a GIF signature ("GIF87a" or "GIF89a").
    [[nodiscard]] static bool HasGifSignature(std::span<const std::uint8_t> bytes);
    // Frames asking for 0 or 0.01 s are shown for 0.1 s, as browsers do: such files were made
    // for viewers that never honoured shorter delays.
    [[nodiscard]] static double DelaySeconds(int centiseconds);

    ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    [[nodiscard]] const GifInfo& Info() const;

    // Composes the next frame into `frame` (reusing its pixel buffer); false after the last
    // frame of the pass. Throws GifError (Corrupt, Truncated) when the frame's data cannot be
    // decoded; the decoder is then of no further use until Rewind.
    bool ReadFrame(GifFrame& frame);
    // Starts the pass again from the first frame, on a transparent canvas.
    void Rewind();
    // Frames composed in this pass.
    [[nodiscard]] int FramesRead() const;

private:
    struct Impl;
    explicit GifDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform
