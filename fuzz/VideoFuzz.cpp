// Fuzzes the video decoder with bytes as a download or a catalogue clip would bring them. Bad
// bytes must fail with VideoError and nothing else; whatever opens must keep to the limits (the
// stream's size and length, every frame's size, the number of frames) and give RGBA frames of
// exactly their pixels' bytes.
#include "fuzz/FuzzSupport.h"
#include "platform/video/VideoDecoder.h"
#include "platform/video/VideoError.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

using platform::VideoDecoder;
using platform::VideoError;
using platform::VideoErrorKind;

// Small enough that a hostile header cannot make the fuzzer spend its time converting pixels.
constexpr platform::VideoDecoderLimits Limits{.MaxWidth = 256,
                                              .MaxHeight = 256,
                                              .MaxDurationSeconds = 20.0,
                                              .MaxFrames = 60,
                                              .MaxFileBytes = 1 << 20};

void CheckErrorKind(const VideoError& error) {
    switch (error.Kind()) {
        case VideoErrorKind::NotAVideo:
        case VideoErrorKind::Unsupported:
        case VideoErrorKind::TooLarge:
        case VideoErrorKind::Truncated:
        case VideoErrorKind::Corrupt:
        case VideoErrorKind::Io:
            return;
        default:
            fuzz::Violation("the decoder fails with a decoding kind of VideoError", error.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto decoder = VideoDecoder::OpenMemory(std::span<const std::uint8_t>(data, size), Limits);
        const platform::VideoInfo& info = decoder->Info();
        fuzz::Check(info.Width >= 1 && info.Width <= Limits.MaxWidth && info.Height >= 1 &&
                        info.Height <= Limits.MaxHeight,
                    "an opened stream keeps to the size limits");
        fuzz::Check(info.DurationSeconds >= 0 && info.DurationSeconds <= Limits.MaxDurationSeconds,
                    "an opened stream keeps to the duration limit");
        fuzz::Check(info.FrameCount <= Limits.MaxFrames, "an opened stream keeps to the frame limit");
        fuzz::Check(info.Codec == "h264", "only H.264 streams open");
        platform::VideoFrame frame;
        std::int64_t frames = 0;
        while (decoder->ReadFrame(frame)) {
            ++frames;
            const engine::Image& pixels = frame.Pixels;
            fuzz::Check(frames <= Limits.MaxFrames, "no more frames than the limit");
            fuzz::Check(pixels.Format() == engine::PixelFormat::RGBA8, "frames are RGBA8");
            fuzz::Check(pixels.Width() >= 1 && pixels.Width() <= Limits.MaxWidth &&
                            pixels.Height() >= 1 && pixels.Height() <= Limits.MaxHeight,
                        "every frame keeps to the size limits");
            fuzz::Check(pixels.Pixels().size() ==
                            pixels.RowBytes() * static_cast<std::size_t>(pixels.Height()),
                        "a frame has exactly its pixels' bytes");
            fuzz::Check(frame.Index == frames - 1, "frames are numbered in order");
        }
        fuzz::Check(decoder->FramesRead() == frames, "every frame read is counted");
    } catch (const VideoError& error) {
        CheckErrorKind(error);
    }
    return 0;
}
