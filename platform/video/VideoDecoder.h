#pragma once
// Reads an MP4 (H.264) from a file or from memory and gives its frames one by one as RGBA
// pictures, rows bottom-up as engine::Image keeps them. The player runs it on its worker; tests
// and tools use it directly. Anything wrong with the input is a VideoError naming the cause,
// never a crash, and the input is bounded before it is decoded: the frame size, the duration,
// the number of frames and the file's bytes.
//
// Only MP4-family containers (mov, mp4, m4a, 3gp) with an H.264 stream are opened: that is what
// the recorder writes and the asset pack ships, and it keeps the rest of FFmpeg's demuxers (and
// their ways of opening other files or addresses) out of reach of downloaded bytes.
//
// Not thread-safe: one thread at a time.

#include "engine/image/Image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace platform {

struct VideoDecoderLimits {
    int MaxWidth = 4096;
    int MaxHeight = 4096;
    double MaxDurationSeconds = 600.0;
    std::int64_t MaxFrames = 600 * 60;
    std::int64_t MaxFileBytes = std::int64_t{512} * 1024 * 1024;
};

struct VideoInfo {
    int Width = 0;
    int Height = 0;
    // Frames per second (the stream's average); 0 when the file does not say.
    double FrameRate = 0.0;
    // Seconds; 0 when the file does not say.
    double DurationSeconds = 0.0;
    // Frames the index lists; 0 when the file does not say.
    std::int64_t FrameCount = 0;
    std::string Codec;        // "h264"
    std::string PixelFormat;  // the stream's, "yuv420p"
};

struct VideoFrame {
    engine::Image Pixels;  // RGBA8, Info().Width x Info().Height
    // Seconds from the start of the stream.
    double Time = 0.0;
    // 0 for the first frame.
    std::int64_t Index = 0;
};

class VideoDecoder {
public:
    // Throws VideoError: Io (cannot read the file), TooLarge, NotAVideo, Unsupported, Corrupt.
    [[nodiscard]] static std::unique_ptr<VideoDecoder> OpenFile(
        const std::filesystem::path& file, const VideoDecoderLimits& limits = {});
    // Decodes from `bytes`, which must stay alive and unchanged while the decoder lives.
    [[nodiscard]] static std::unique_ptr<VideoDecoder> OpenMemory(
        std::span<const std::uint8_t> bytes, const VideoDecoderLimits& limits = {});

    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    [[nodiscard]] const VideoInfo& Info() const;

    // Fills `frame` with the next frame (reusing its pixel buffer); false at the end of the
    // stream. Throws VideoError: Truncated (the stream ends before the frames its index lists),
    // Corrupt (the decoder refused the data), TooLarge (past the duration or frame limit).
    bool ReadFrame(VideoFrame& frame);
    // The same, passing over frames for which `wanted(time, index)` is false: they are decoded
    // (later frames depend on them) but not converted to RGBA, which is most of a frame's cost.
    bool ReadFrame(VideoFrame& frame,
                   const std::function<bool(double time, std::int64_t index)>& wanted);

    // Frames decoded so far (passed-over ones included).
    [[nodiscard]] std::int64_t FramesRead() const;

private:
    struct Impl;
    explicit VideoDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace platform
