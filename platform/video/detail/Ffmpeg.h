#pragma once
// What the encoder and the decoder share of FFmpeg: owning handles for its C objects, its error
// texts, and its log routed into ours. Not part of the public API; only .cpp files of
// platform/video include it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/video/VideoError.h"

#include <memory>
#include <string>

namespace platform::detail {

struct OutputFormatDeleter {
    // Closes the file (when open) and frees the muxer.
    void operator()(AVFormatContext* context) const;
};
struct InputFormatDeleter {
    void operator()(AVFormatContext* context) const;
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleDeleter>;

// Throws VideoError(kind, message): how the encoder and the decoder give up.
[[noreturn]] void Fail(VideoErrorKind kind, const std::string& message);

// "Invalid data found when processing input" for an AVERROR code.
[[nodiscard]] std::string ErrorText(int code);

// Sends FFmpeg's own lines (x264's statistics, a demuxer's complaints about a broken file) to
// our log at debug level: our callers report failures in their own words, once. Idempotent.
void RouteFfmpegLog();

}  // namespace platform::detail
