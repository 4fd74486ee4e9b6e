/*
 * Decodes H.264 video from an MP4-family file or from memory into RGBA pictures, one frame per
 * call. Opening picks a byte source, hands it to FFmpeg through callbacks, finds the video stream,
 * checks its declared size and length against the limits, and only then opens the decoder. Each
 * read then alternates between taking frames out of the decoder and feeding it packets until a
 * wanted frame appears or the stream ends. The limits are checked again on the decoded frames,
 * since the headers may say less than the stream holds. Failures are reported with a
 * VideoErrorKind and a message that names the video.
 */
#include "platform/video/VideoDecoder.h"

#include "platform/video/VideoError.h"
#include "platform/video/detail/Ffmpeg.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

// The size of the buffer between a ByteSource and the demuxer, allocated once for each open
// decoder.
constexpr int IoBufferBytes = 32 * 1024;

using detail::Fail;

// Where the demuxer's bytes come from: FFmpeg only ever sees these callbacks, never a name it
// could treat as an address or a protocol.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Returns the number of bytes read, which may be fewer than `size`, or a negative error. The
    // end is AVERROR_EOF and not 0, as FFmpeg's read callbacks require.
    virtual int Read(std::uint8_t* buffer, int size) = 0;
    virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;

    // FFmpeg takes plain C function pointers, so the object travels as `opaque`. It must be a
    // ByteSource pointer exactly as Open passes it, because the cast back from void* is unchecked.
    static int ReadThunk(void* opaque, std::uint8_t* buffer, int size) {
        return static_cast<ByteSource*>(opaque)->Read(buffer, size);
    }
    static std::int64_t SeekThunk(void* opaque, std::int64_t offset, int whence) {
        return static_cast<ByteSource*>(opaque)->Seek(offset, whence);
    }

protected:
    // The new position for a seek within [0, size], or a negative error.
    static std::int64_t Resolve(std::int64_t offset, int whence, std::int64_t position,
                                std::int64_t size) {
        // FFmpeg may add AVSEEK_FORCE to `whence` as a hint; it is masked off so that the plain
        // values match. With size 1000 and position 200, SEEK_CUR by 50 gives 250 and SEEK_END by
        // -100 gives 900.
        switch (whence & ~AVSEEK_FORCE) {
            // A question about the length and not a move: callers must leave their position as it
            // was.
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                break;
            case SEEK_CUR:
                offset += position;
                break;
            case SEEK_END:
                offset += size;
                break;
            default:
                return AVERROR(EINVAL);
        }
        // The position just past the last byte is allowed, and the next read there reports the
        // end. With size 1000, a target of 1000 passes and 1001 is an error.
        return offset < 0 || offset > size ? AVERROR(EINVAL) : offset;
    }
};

// Reads from the caller's bytes without copying them, so they must stay valid and unchanged for as
// long as the decoder lives.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

    int Read(std::uint8_t* buffer, int size) override {
        // Cannot wrap below zero: Read advances by at most what is left, and Seek accepts no
        // target beyond the size.
        const std::size_t left = _bytes.size() - _position;
        if (left == 0) {
            return AVERROR_EOF;
        }
        const std::size_t count = std::min(left, static_cast<std::size_t>(size));
        std::memcpy(buffer, _bytes.data() + _position, count);
        _position += count;
        return static_cast<int>(count);
    }
    std::int64_t Seek(std::int64_t offset, int whence) override {
        const std::int64_t target =
            Resolve(offset, whence, static_cast<std::int64_t>(_position),
                    static_cast<std::int64_t>(_bytes.size()));
        // A failed seek and a size query both leave the position alone; otherwise a query would
        // jump to the end.
        if (target >= 0 && (whence & ~AVSEEK_FORCE) != AVSEEK_SIZE) {
            _position = static_cast<std::size_t>(target);
        }
        return target;
    }

private:
    std::span<const std::uint8_t> _bytes;
    std::size_t _position = 0;
};

// Reads from an open file, with the size taken once at opening. `_position` follows the stdio
// position, so that relative seeks can be resolved without asking the file.
class FileSource final : public ByteSource {
public:
    FileSource(const std::filesystem::path& file, std::int64_t maxBytes) {
        std::error_code error;
        // Directories and devices are refused here, because fopen can succeed on a directory and
        // fail only at the first read.
        if (!std::filesystem::is_regular_file(file, error)) {
            Fail(VideoErrorKind::Io, fmt::format("{} is not a file", file.string()));
        }
        const auto size = std::filesystem::file_size(file, error);
        if (error) {
            Fail(VideoErrorKind::Io,
                 fmt::format("cannot read {}: {}", file.string(), error.message()));
        }
        // Compared while still unsigned, so that a huge size cannot turn negative in the cast
        // below and slip under the limit.
        if (size > static_cast<std::uintmax_t>(maxBytes)) {
            Fail(VideoErrorKind::TooLarge,
                 fmt::format("{} has {} bytes, more than the {} a video may have", file.string(),
                             size, maxBytes));
        }
        _size = static_cast<std::int64_t>(size);
        _file = std::fopen(file.c_str(), "rb");
        if (_file == nullptr) {
            Fail(VideoErrorKind::Io,
                 fmt::format("cannot open {}: {}", file.string(), std::strerror(errno)));
        }
    }
    // Runs only for a source whose constructor finished, so `_file` is open here.
    ~FileSource() override { std::fclose(_file); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    int Read(std::uint8_t* buffer, int size) override {
        const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(size), _file);
        // fread gives 0 both at the end and on an error, and only ferror tells them apart. A short
        // read before either is returned as data first, and the next call reports the reason.
        if (count == 0) {
            return std::ferror(_file) != 0 ? AVERROR(EIO) : AVERROR_EOF;
        }
        _position += static_cast<std::int64_t>(count);
        return static_cast<int>(count);
    }
    std::int64_t Seek(std::int64_t offset, int whence) override {
        const std::int64_t target = Resolve(offset, whence, _position, _size);
        if (target < 0 || (whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) {
            return target;
        }
        if (fseeko(_file, static_cast<off_t>(target), SEEK_SET) != 0) {
            return AVERROR(EIO);
        }
        // Updated only after fseeko succeeds, so a failed seek does not shift later relative ones.
        _position = target;
        return target;
    }

private:
    std::FILE* _file = nullptr;
    std::int64_t _size = 0;
    std::int64_t _position = 0;
};

struct IoContextDeleter {
    // Frees the buffer through the context, not through the pointer Open allocated, because FFmpeg
    // may have replaced the buffer with one of another size. avio_context_free does not free it.
    void operator()(AVIOContext* io) const {
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

// Maps the colour matrix a stream declares to the swscale table for it. Unspecified and unlisted
// matrices fall back to BT.601.
int SwsColorspace(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        default:
            return SWS_CS_DEFAULT;  // BT.601
    }
}

}  // namespace

// The FFmpeg state behind one decoder. Members are destroyed in reverse order, so each one is
// declared after what it reads from: the source, then the IO context, then the demuxer. Reordering
// them can leave FFmpeg with a dangling pointer.
struct VideoDecoder::Impl {
    VideoDecoderLimits limits;
    std::string name;  // for messages: the file, or "the video in memory"
    std::unique_ptr<ByteSource> source;
    std::unique_ptr<AVIOContext, IoContextDeleter> io;
    detail::InputFormatPtr format;  // destroyed before the IO context it reads through
    detail::CodecContextPtr codec;
    detail::FramePtr frame;
    detail::FramePtr rgba;  // the converted frame, before it is copied into the picture
    detail::PacketPtr packet;
    detail::ScalePtr scale;
    // The frame size and pixel format `scale` was built for; Convert rebuilds it when a frame
    // differs.
    int scaleWidth = 0;
    int scaleHeight = 0;
    int scaleFormat = -1;
    // Owned by `format`, so it is valid only while that is.
    AVStream* stream = nullptr;
    VideoInfo info;
    // Counts every decoded frame, including those the caller did not want, so it is also the index
    // of the next frame.
    std::int64_t framesRead = 0;
    // Set once the demuxer has run out and the decoder has been told to give up the frames it
    // still holds.
    bool draining = false;

    // Needs `limits`, `name` and `source` to be set, and is called once. The order matters: the
    // stream must be known before its limits can be checked, and the limits come before the
    // decoder is allocated.
    void Open() {
        detail::RouteFfmpegLog();
        // Must come from av_malloc, since FFmpeg may reallocate the buffer and the deleter frees
        // it with av_freep.
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(IoBufferBytes));
        if (buffer == nullptr) {
            Fail(VideoErrorKind::Io, "out of memory opening " + name);
        }
        io.reset(avio_alloc_context(buffer, IoBufferBytes, 0, source.get(), ByteSource::ReadThunk,
                                    nullptr, ByteSource::SeekThunk));
        if (!io) {
            // No context took the buffer over, so it is still ours to free.
            av_free(buffer);
            Fail(VideoErrorKind::Io, "out of memory opening " + name);
        }
        AVFormatContext* context = avformat_alloc_context();
        if (context == nullptr) {
            Fail(VideoErrorKind::Io, "out of memory opening " + name);
        }
        context->pb = io.get();
        // Tells FFmpeg that the IO context belongs to us, so closing the demuxer does not close it
        // too.
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Only the MP4/QuickTime demuxer may be probed. No protocol is called "none", so a file
        // that refers to other files or addresses cannot make the demuxer open them. The strings
        // are duplicated because the context frees them itself.
        context->format_whitelist = av_strdup("mov,mp4,m4a,3gp,3g2,mj2");
        context->protocol_whitelist = av_strdup("none");
        context->codec_whitelist = av_strdup("h264");
        // On failure avformat_open_input frees the context itself.
        const int opened = avformat_open_input(&context, nullptr, nullptr, nullptr);
        if (opened < 0) {
            Fail(VideoErrorKind::NotAVideo, fmt::format("{} is not a video that can be played: {}",
                                                        name, detail::ErrorText(opened)));
        }
        // Ownership starts only after a successful open; holding the context earlier would free it
        // twice on failure.
        format.reset(context);
        const int found = avformat_find_stream_info(context, nullptr);
        if (found < 0) {
            Fail(VideoErrorKind::Corrupt, fmt::format("cannot read the streams of {}: {}", name,
                                                      detail::ErrorText(found)));
        }
        const AVCodec* decoder = nullptr;
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (index == AVERROR_STREAM_NOT_FOUND) {
            Fail(VideoErrorKind::NotAVideo, fmt::format("{} has no video stream", name));
        }
        // A negative index here means that a video stream exists but no decoder was found for it,
        // and the message then says "unknown".
        if (index < 0 || decoder == nullptr || decoder->id != AV_CODEC_ID_H264) {
            const AVCodecID id = index >= 0 ? context->streams[index]->codecpar->codec_id
                                            : AV_CODEC_ID_NONE;
            Fail(VideoErrorKind::Unsupported,
                 fmt::format("{} holds {} video, which cannot be played (H.264 only)", name,
                             id == AV_CODEC_ID_NONE ? "unknown" : avcodec_get_name(id)));
        }
        // The demuxer drops packets of discarded streams such as audio, which saves reading and
        // passing them on.
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (static_cast<int>(i) != index) {
                context->streams[i]->discard = AVDISCARD_ALL;
            }
        }
        stream = context->streams[index];
        const AVCodecParameters& parameters = *stream->codecpar;
        info.Width = parameters.width;
        info.Height = parameters.height;
        info.Codec = avcodec_get_name(parameters.codec_id);
        const char* pixelFormat =
            av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters.format));
        info.PixelFormat = pixelFormat != nullptr ? pixelFormat : "";
        // The average rate is preferred, with r_frame_rate as the fallback. A rate of 30000/1001
        // becomes about 29.97, and 0 means unknown.
        const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate
                                                               : stream->r_frame_rate;
        info.FrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        // A stream's duration counts in its own time base, so 900000 at 1/90000 is 10 s. The
        // container's duration, used when the stream has none, counts in microseconds.
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
            info.DurationSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        } else if (context->duration > 0 && context->duration != AV_NOPTS_VALUE) {
            info.DurationSeconds = static_cast<double>(context->duration) / AV_TIME_BASE;
        }
        // 0 stands for an unknown count, which turns off the check for missing frames at the end
        // of ReadFrame.
        info.FrameCount = stream->nb_frames > 0 ? stream->nb_frames : 0;
        CheckLimits();

        codec.reset(avcodec_alloc_context3(decoder));
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!codec || !frame || !packet) {
            Fail(VideoErrorKind::Io, "out of memory opening " + name);
        }
        const int copied = avcodec_parameters_to_context(codec.get(), &parameters);
        if (copied < 0) {
            Fail(VideoErrorKind::Corrupt, fmt::format("cannot read the stream of {}: {}", name,
                                                      detail::ErrorText(copied)));
        }
        // Frame threads would each hold a frame back and use more memory; one thread keeps the
        // work on the caller's.
        codec->thread_count = 1;
        // This bounds the area and not each side: limits of 1920 x 1080 allow 2073600 pixels,
        // which a 4000 x 500 frame stays under. Convert therefore checks both sides again.
        codec->max_pixels = static_cast<std::int64_t>(limits.MaxWidth) * limits.MaxHeight;
        // A damaged stream ends the playback instead of showing concealed garbage.
        codec->err_recognition |= AV_EF_EXPLODE;
        const int ready = avcodec_open2(codec.get(), decoder, nullptr);
        if (ready < 0) {
            Fail(VideoErrorKind::Unsupported, fmt::format("cannot decode {}: {}", name,
                                                          detail::ErrorText(ready)));
        }
    }

    void CheckLimits() const {
        if (info.Width < 1 || info.Height < 1) {
            Fail(VideoErrorKind::Corrupt, fmt::format("{} gives no frame size", name));
        }
        if (info.Width > limits.MaxWidth || info.Height > limits.MaxHeight) {
            Fail(VideoErrorKind::TooLarge,
                 fmt::format("{} is {} x {}, larger than the {} x {} a video may be", name,
                             info.Width, info.Height, limits.MaxWidth, limits.MaxHeight));
        }
        // Written as a negation so that a NaN duration, which fails every comparison, is refused
        // too.
        if (!(info.DurationSeconds <= limits.MaxDurationSeconds)) {
            Fail(VideoErrorKind::TooLarge,
                 fmt::format("{} lasts {:.1f} s, longer than the {:.0f} s a video may last", name,
                             info.DurationSeconds, limits.MaxDurationSeconds));
        }
        if (info.FrameCount > limits.MaxFrames) {
            Fail(VideoErrorKind::TooLarge,
                 fmt::format("{} has {} frames, more than the {} a video may have", name,
                             info.FrameCount, limits.MaxFrames));
        }
    }

    // Seconds from the start of the stream of the decoded frame.
    [[nodiscard]] double FrameTime() const {
        const std::int64_t pts = frame->best_effort_timestamp;
        const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        if (pts == AV_NOPTS_VALUE) {
            return info.FrameRate > 0 ? static_cast<double>(framesRead) / info.FrameRate : 0.0;
        }
        return static_cast<double>(pts - start) * av_q2d(stream->time_base);
    }

    // Turns the decoded `frame` into RGBA in `out`. The scaler, the padded frame and the caller's
    // picture are each kept from call to call and rebuilt only when they no longer fit, so steady
    // playback allocates nothing here.
    void Convert(VideoFrame& out) {
        const int width = frame->width;
        const int height = frame->height;
        if (width < 1 || height < 1 || width > limits.MaxWidth || height > limits.MaxHeight) {
            Fail(VideoErrorKind::TooLarge,
                 fmt::format("a frame of {} is {} x {}, outside the limits", name, width, height));
        }
        if (!scale || width != scaleWidth || height != scaleHeight || frame->format != scaleFormat) {
            scale.reset(sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format),
                                       width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr));
            if (!scale) {
                Fail(VideoErrorKind::Unsupported,
                     fmt::format("cannot convert the frames of {} to RGBA", name));
            }
            // Anything not marked as full range, including unspecified, is read as limited range,
            // the usual case for video.
            const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
            // The output is full range. Brightness 0 and 1 << 16 for contrast and saturation are
            // neutral, as swscale takes these in 16.16 fixed point, where 65536 is 1.0.
            sws_setColorspaceDetails(scale.get(),
                                     sws_getCoefficients(SwsColorspace(frame->colorspace)),
                                     fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                     1 << 16, 1 << 16);
            scaleWidth = width;
            scaleHeight = height;
            scaleFormat = frame->format;
        }
        if (out.Pixels.Width() != width || out.Pixels.Height() != height ||
            out.Pixels.Format() != engine::PixelFormat::RGBA8) {
            out.Pixels = engine::Image(width, height, engine::PixelFormat::RGBA8);
        }
        // swscale's vector code writes whole blocks past the end of a row, so it converts into a
        // padded frame of FFmpeg's own; the rows are then copied bottom-up into the picture.
        if (!rgba || rgba->width != width || rgba->height != height) {
            rgba.reset(av_frame_alloc());
            if (!rgba) {
                Fail(VideoErrorKind::Io, "out of memory decoding " + name);
            }
            rgba->format = AV_PIX_FMT_RGBA;
            rgba->width = width;
            rgba->height = height;
            if (av_frame_get_buffer(rgba.get(), 0) < 0) {
                // Dropped so that a later call does not take a frame without pixels for a usable
                // one.
                rgba.reset();
                Fail(VideoErrorKind::Io, "out of memory decoding " + name);
            }
        }
        sws_scale(scale.get(), frame->data, frame->linesize, 0, height, rgba->data,
                  rgba->linesize);
        // The length of the visible pixels only; linesize may be larger because of padding, so the
        // source steps by linesize and copies rowBytes. In a picture 4 rows high, source row 0
        // goes to row 3.
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(out.Pixels.Row(height - 1 - y),
                        rgba->data[0] + static_cast<std::ptrdiff_t>(y) * rgba->linesize[0],
                        rowBytes);
        }

    }

    // Gives the next frame that `wanted` accepts, or false at a proper end. Frames are taken out
    // before packets are fed in, since one packet may yield no frame and the decoder may hold
    // several back.
    bool ReadFrame(VideoFrame& out,
                   const std::function<bool(double, std::int64_t)>* wanted) {
        while (true) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                // Tested before counting: with a limit of 100, the 100th frame sees 99 and passes,
                // and the 101st sees 100 and fails.
                if (framesRead >= limits.MaxFrames) {
                    Fail(VideoErrorKind::TooLarge,
                         fmt::format("{} has more than the {} frames a video may have", name,
                                     limits.MaxFrames));
                }
                const double time = FrameTime();
                // One second of slack lets a stream through whose timestamps run slightly past its
                // declared duration.
                if (time > limits.MaxDurationSeconds + 1.0) {
                    Fail(VideoErrorKind::TooLarge,
                         fmt::format("{} runs past the {:.0f} s a video may last", name,
                                     limits.MaxDurationSeconds));
                }
                const std::int64_t index = framesRead++;
                // A refused frame still had to be decoded, because later frames may be predicted
                // from it; only the conversion and copy are saved. A null pointer or an empty
                // function accepts every frame.
                if (wanted != nullptr && *wanted && !(*wanted)(time, index)) {
                    av_frame_unref(frame.get());
                    continue;
                }
                Convert(out);
                out.Time = time;
                out.Index = index;
                av_frame_unref(frame.get());
                return true;
            }
            if (received == AVERROR_EOF) {
                // The decoder is empty, so a shortfall means lost frames: 290 decoded of 300
                // declared is reported as truncated and not as a normal end.
                if (info.FrameCount > 0 && framesRead < info.FrameCount) {
                    Fail(VideoErrorKind::Truncated,
                         fmt::format("{} ends after {} of its {} frames", name, framesRead,
                                     info.FrameCount));
                }
                if (framesRead == 0) {
                    Fail(VideoErrorKind::Truncated, fmt::format("{} holds no frame", name));
                }
                return false;
            }
            if (received != AVERROR(EAGAIN)) {
                Fail(VideoErrorKind::Corrupt, fmt::format("cannot decode {}: {}", name,
                                                          detail::ErrorText(received)));
            }
            if (draining) {
                // The decoder asks for more after being told there is none: end it here.
                Fail(VideoErrorKind::Corrupt, fmt::format("the decoder of {} stalled", name));
            }
            const int read = av_read_frame(format.get(), packet.get());
            if (read == AVERROR_EOF) {
                // The null packet below switches the decoder to draining: the next rounds return
                // the frames it still holds, then AVERROR_EOF.
                draining = true;
                (void)avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (read < 0) {
                Fail(VideoErrorKind::Truncated, fmt::format("cannot read {}: {}", name,
                                                            detail::ErrorText(read)));
            }
            if (packet->stream_index != stream->index) {
                av_packet_unref(packet.get());
                continue;
            }
            if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
                // The demuxer read less than the index says the sample holds: the file is cut.
                av_packet_unref(packet.get());
                Fail(VideoErrorKind::Truncated,
                     fmt::format("{} is cut off after {} of its {} frames", name, framesRead,
                                 info.FrameCount));
            }
            const int sent = avcodec_send_packet(codec.get(), packet.get());
            // The decoder keeps its own reference to the data, so the packet is released before
            // the result is checked and the error path holds nothing.
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                Fail(VideoErrorKind::Corrupt, fmt::format("cannot decode {}: {}", name,
                                                          detail::ErrorText(sent)));
            }
        }
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {
}

// Defined here because destroying the unique_ptr needs the complete Impl.
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::OpenFile(const std::filesystem::path& file,
                                                     const VideoDecoderLimits& limits) {
    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    impl->name = file.string();
    // The source must be in place before Open, which gives its address to FFmpeg.
    impl->source = std::make_unique<FileSource>(file, limits.MaxFileBytes);
    impl->Open();
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(impl)));
}

std::unique_ptr<VideoDecoder> VideoDecoder::OpenMemory(std::span<const std::uint8_t> bytes,
                                                       const VideoDecoderLimits& limits) {
    // Checked here because a MemorySource, unlike a FileSource, takes no limit.
    if (static_cast<std::int64_t>(bytes.size()) > limits.MaxFileBytes) {
        throw VideoError(VideoErrorKind::TooLarge,
                         fmt::format("the video has {} bytes, more than the {} a video may have",
                                     bytes.size(), limits.MaxFileBytes));
    }
    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    impl->name = "the video in memory";
    impl->source = std::make_unique<MemorySource>(bytes);
    impl->Open();
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(impl)));
}

const VideoInfo& VideoDecoder::Info() const {
    return _impl->info;
}

bool VideoDecoder::ReadFrame(VideoFrame& frame) {
    return _impl->ReadFrame(frame, nullptr);
}

bool VideoDecoder::ReadFrame(VideoFrame& frame,
                             const std::function<bool(double, std::int64_t)>& wanted) {
    return _impl->ReadFrame(frame, &wanted);
}

// Includes frames that `wanted` turned down, so it can exceed the number of pictures delivered.
std::int64_t VideoDecoder::FramesRead() const {
    return _impl->framesRead;
}

}  // namespace platform
