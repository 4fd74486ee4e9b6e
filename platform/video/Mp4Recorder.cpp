/*
 * Turns raw RGBA frames into an H.264 MP4 file on a worker thread. CommitFrame copies a frame into
 * a bounded queue in Shared; the worker takes it off, and Encoder converts it to YUV, encodes it
 * and writes the packets. RequestFinish, or the destructor, sets a flag that lets the worker leave
 * its loop, after which it completes or deletes the file and sets `finished`. FinishWriting and
 * FinishWritingBlocking wait for that, then return the path or throw the stored error. Both sides
 * hold Shared by shared_ptr, so a pending FinishWriting can outlast the recorder.
 */
#include "platform/video/Mp4Recorder.h"

#include "engine/async/Awaitables.h"
#include "engine/base/log.h"
#include "platform/video/VideoError.h"
#include "platform/video/detail/Ffmpeg.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

namespace {

const engine::Logger Mp4RecorderLog("Mp4Recorder");

// MPEG's 90 kHz clock: fine enough for any frame rate, and what MP4 players expect of video.
constexpr AVRational TimeBase{1, 90'000};
constexpr AVRational Nanoseconds{1, 1'000'000'000};
// Bytes after each queued frame that swscale may read but that hold no pixel.
constexpr std::size_t RowPadding = 64;

using detail::Fail;

// Turns a negative FFmpeg return code into a VideoError through Fail; zero and positive codes
// pass, as FFmpeg uses them for success.
void Check(int code, VideoErrorKind kind, const char* what) {
    if (code < 0) {
        Fail(kind, fmt::format("{}: {}", what, detail::ErrorText(code)));
    }
}

// The FFmpeg side of one recording; lives on the worker thread only.
class Encoder {
public:
    // Order matters here: the codec is opened before its parameters are copied to the stream, and
    // the file is opened before the header is written.
    Encoder(const MediaRecorderSettings& settings, const Mp4RecorderOptions& options,
            const std::filesystem::path& file)
        : _width(settings.Width), _height(settings.Height) {
        detail::RouteFfmpegLog();
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr) {
            Fail(VideoErrorKind::EncoderUnavailable, "FFmpeg has no libx264 encoder");
        }
        AVFormatContext* format = nullptr;
        Check(avformat_alloc_output_context2(&format, nullptr, "mp4", file.c_str()),
              VideoErrorKind::EncoderUnavailable, "no MP4 muxer");
        _format.reset(format);
        _stream = avformat_new_stream(format, nullptr);
        _codec.reset(avcodec_alloc_context3(codec));
        if (_stream == nullptr || !_codec) {
            Fail(VideoErrorKind::EncoderUnavailable, "out of memory setting up the encoder");
        }
        AVCodecContext& c = *_codec;
        c.width = settings.Width;
        c.height = settings.Height;
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        c.time_base = TimeBase;
        c.framerate = AVRational{settings.FrameRate, 1};
        c.bit_rate = settings.Bitrate;
        // The interval is in seconds but the encoder counts frames: 3 s at 30 frames per second
        // gives a group of 90 frames.
        c.gop_size = settings.KeyframeInterval * settings.FrameRate;
        c.max_b_frames = 0;
        c.thread_count = options.Threads;
        c.color_range = AVCOL_RANGE_MPEG;
        c.colorspace = AVCOL_SPC_BT709;
        c.color_primaries = AVCOL_PRI_BT709;
        c.color_trc = AVCOL_TRC_BT709;
        // MP4 keeps the codec's parameter sets in the file header instead of in the stream, and
        // the encoder has to know this before it is opened.
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* codecOptions = nullptr;
        av_dict_set(&codecOptions, "preset", options.Preset.c_str(), 0);
        av_dict_set(&codecOptions, "tune", "zerolatency", 0);
        // The dictionary is freed before the result is checked, because Check may throw and would
        // then leak it.
        const int opened = avcodec_open2(&c, codec, &codecOptions);
        av_dict_free(&codecOptions);
        Check(opened, VideoErrorKind::EncoderUnavailable, "libx264 refused the settings");
        Check(avcodec_parameters_from_context(_stream->codecpar, &c),
              VideoErrorKind::EncoderUnavailable, "cannot describe the stream");
        _stream->time_base = c.time_base;
        // At 30 frames per second this is 90,000 / 30 = 3,000 ticks.
        _frameDuration = av_rescale_q(1, AVRational{1, settings.FrameRate}, c.time_base);

        Check(avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE), VideoErrorKind::Io,
              fmt::format("cannot write {}", file.string()).c_str());
        AVDictionary* muxOptions = nullptr;
        // The index (moov) is written before the media data once the file is complete.
        av_dict_set(&muxOptions, "movflags", "+faststart", 0);
        const int header = avformat_write_header(format, &muxOptions);
        av_dict_free(&muxOptions);
        Check(header, VideoErrorKind::Io, "cannot write the MP4 header");

        // Bicubic chroma filtering, as the ffmpeg tool does: 0.16 dB better than bilinear at the
        // same cost (bench_video).
        _scale.reset(sws_getContext(_width, _height, AV_PIX_FMT_RGBA, _width, _height,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        _frame.reset(av_frame_alloc());
        _packet.reset(av_packet_alloc());
        if (!_scale || !_frame || !_packet) {
            Fail(VideoErrorKind::EncoderUnavailable, "cannot set up the colour conversion");
        }
        // Full-range RGB in, BT.709 limited-range YUV out, as the stream says.
        sws_setColorspaceDetails(_scale.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
        _frame->format = AV_PIX_FMT_YUV420P;
        _frame->width = _width;
        _frame->height = _height;
        Check(av_frame_get_buffer(_frame.get(), 0), VideoErrorKind::EncoderUnavailable,
              "cannot allocate a frame");
    }

    // False when the frame's timestamp, on the stream's clock, does not come after the last one.
    bool Encode(const std::vector<std::uint8_t>& pixels, std::int64_t timestamp) {
        if (!_origin) {
            _origin = timestamp;
        }
        // One tick is about 11,111 ns, so timestamps that grow can still share a tick: 33,333,333
        // ns after the origin rounds to 3,000, while 5,000 ns is 0.45 of a tick and rounds to 0. A
        // frame 5,000 ns after the first is therefore refused here although CommitFrame accepted
        // it.
        const std::int64_t pts = av_rescale_q(timestamp - *_origin, Nanoseconds, TimeBase);
        if (_lastPts && pts <= *_lastPts) {
            return false;
        }
        _lastPts = pts;
        // The encoder may still hold a reference to the last picture's buffers; in that case this
        // gives the frame new ones, so the conversion does not overwrite a picture in use.
        Check(av_frame_make_writable(_frame.get()), VideoErrorKind::EncoderUnavailable,
              "cannot reuse the frame");
        // Rows arrive bottom-up; a negative stride hands them to swscale top-down.
        const int stride = _width * 4;
        // For 720 x 1280 the stride is 2,880 bytes and the picture's top row starts at 1,279 x
        // 2,880 = 3,683,520, the last row in memory.
        const std::uint8_t* top = pixels.data() + static_cast<std::size_t>(_height - 1) * stride;
        const std::uint8_t* sources[4] = {top, nullptr, nullptr, nullptr};
        const int strides[4] = {-stride, 0, 0, 0};
        sws_scale(_scale.get(), sources, strides, 0, _height, _frame->data, _frame->linesize);
        _frame->pts = pts;
        Check(avcodec_send_frame(_codec.get(), _frame.get()), VideoErrorKind::EncoderUnavailable,
              "the encoder refused a frame");
        WritePackets();
        ++_encoded;
        return true;
    }

    // Flushes the encoder and writes the index; the file is complete afterwards.
    void Finish() {
        // A null frame puts the encoder into draining; WritePackets then collects what is left
        // until AVERROR_EOF.
        Check(avcodec_send_frame(_codec.get(), nullptr), VideoErrorKind::EncoderUnavailable,
              "cannot flush the encoder");
        WritePackets();
        Check(av_write_trailer(_format.get()), VideoErrorKind::Io, "cannot write the MP4 index");
        Check(avio_closep(&_format->pb), VideoErrorKind::Io, "cannot close the file");
    }

    [[nodiscard]] std::int64_t EncodedFrames() const { return _encoded; }

private:
    // Takes packets until the encoder has none ready: EAGAIN means it wants another frame,
    // AVERROR_EOF that draining is complete. It runs after each frame sent, so output does not
    // pile up in the encoder.
    void WritePackets() {
        while (true) {
            const int received = avcodec_receive_packet(_codec.get(), _packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            Check(received, VideoErrorKind::EncoderUnavailable, "the encoder failed");
            // Each sample lasts until the next one; the last one lasts a frame at the nominal rate.
            _packet->duration = _frameDuration;
            // The muxer may have replaced the stream's time base while writing the header, so the
            // times and the duration are converted rather than assumed to match.
            av_packet_rescale_ts(_packet.get(), _codec->time_base, _stream->time_base);
            _packet->stream_index = _stream->index;
            const int written = av_interleaved_write_frame(_format.get(), _packet.get());
            av_packet_unref(_packet.get());
            Check(written, VideoErrorKind::Io, "cannot write to the file");
        }
    }

    int _width;
    int _height;
    detail::OutputFormatPtr _format;
    AVStream* _stream = nullptr;
    detail::CodecContextPtr _codec;
    detail::ScalePtr _scale;
    detail::FramePtr _frame;
    detail::PacketPtr _packet;
    std::int64_t _frameDuration = 1;
    std::optional<std::int64_t> _origin;
    std::optional<std::int64_t> _lastPts;
    std::int64_t _encoded = 0;
};

}  // namespace

// State common to the recorder and its worker. Besides the fields marked as guarded, capacity,
// waitForRoom and path are set before the thread starts and not changed later, so they are read
// without the lock.
struct Mp4Recorder::Shared {
    struct Frame {
        std::vector<std::uint8_t> pixels;
        std::int64_t timestamp = 0;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable room;                    // a frame left the queue (WaitForRoom)
    std::deque<Frame> queue;                         // guarded by mutex
    std::vector<std::vector<std::uint8_t>> spares;  // guarded by mutex; buffers for reuse
    int capacity = 0;
    bool waitForRoom = false;
    bool finishRequested = false;  // guarded by mutex
    bool abandoned = false;        // guarded by mutex: destroyed without FinishWriting
    // Raised by both threads: by CommitFrame for a full queue or a stale timestamp, by the worker
    // when Encode returns false. A frame refused by Encode is counted in `committed` as well.
    std::atomic<std::int64_t> dropped{0};
    std::atomic<std::int64_t> committed{0};
    // Written by the worker before `finished` is set; read by the main thread after.
    std::optional<VideoError> error;
    std::int64_t encoded = 0;
    std::string path;
    std::atomic<bool> finished{false};
    std::condition_variable finishedWake;  // for FinishWritingBlocking
};

void Mp4Recorder::CheckSettings(const MediaRecorderSettings& s) {
    auto refuse = [](const std::string& why) { Fail(VideoErrorKind::InvalidArgument, why); };
    // Sides must be even because 4:2:0 chroma holds one sample for each 2 x 2 block of pixels; 721
    // x 1280 is refused.
    if (s.Width < 2 || s.Height < 2 || s.Width % 2 != 0 || s.Height % 2 != 0 || s.Width > 8192 ||
        s.Height > 8192) {
        refuse(fmt::format("a frame size of {} x {} cannot be encoded (even sides of 2 to 8192 "
                           "pixels)",
                           s.Width, s.Height));
    }
    if (s.FrameRate < 1 || s.FrameRate > 240) {
        refuse(fmt::format("a frame rate of {} cannot be encoded (1 to 240)", s.FrameRate));
    }
    if (s.Bitrate < 1) {
        refuse(fmt::format("a bitrate of {} cannot be encoded", s.Bitrate));
    }
    if (s.KeyframeInterval < 1) {
        refuse(fmt::format("a keyframe interval of {} s cannot be encoded", s.KeyframeInterval));
    }
    if (s.AudioSampleRate != 0 || s.AudioChannelCount != 0) {
        refuse("audio cannot be recorded (sample rate and channel count must be 0)");
    }
}

Mp4Recorder::Mp4Recorder(const MediaRecorderSettings& settings, std::filesystem::path file,
                         Mp4RecorderOptions options)
    : _width(settings.Width), _height(settings.Height), _file(std::move(file)) {
    // Both checks throw before the thread exists, so refused settings leave no thread to join and
    // no file behind.
    CheckSettings(settings);
    if (options.QueueCapacity < 1 || options.Threads < 1) {
        Fail(VideoErrorKind::InvalidArgument, "the queue and the encoder need at least one slot "
                                              "and one thread");
    }
    _shared = std::make_shared<Shared>();
    _shared->capacity = options.QueueCapacity;
    _shared->waitForRoom = options.WaitForRoom;
    _shared->path = _file.string();
    // The lambda holds its own copies and a share of the state, and does not touch `this`. The
    // encoder is built on the worker, so a failure to open the codec or the file does not throw
    // from the constructor; it is stored and surfaces when finishing.
    _worker = std::thread([shared = _shared, settings, options = std::move(options),
                           file = _file] {
        std::optional<Encoder> encoder;
        try {
            encoder.emplace(settings, options, file);
        } catch (const VideoError& error) {
            shared->error = error;
        } catch (const std::exception& error) {
            shared->error = VideoError(VideoErrorKind::EncoderUnavailable, error.what());
        }
        bool abandoned = false;
        while (true) {
            Shared::Frame frame;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] {
                    return !shared->queue.empty() || shared->finishRequested;
                });
                // A normal finish drains the queue first, as the loop then ends when it is empty;
                // an abandoned recording stops at once and leaves queued frames unencoded.
                if (shared->queue.empty() || shared->abandoned) {
                    abandoned = shared->abandoned;
                    break;
                }
                frame = std::move(shared->queue.front());
                shared->queue.pop_front();
            }
            shared->room.notify_one();
            // After an error frames are still taken off and their buffers recycled, so a
            // CommitFrame waiting for room is released.
            if (encoder && !shared->error) {
                try {
                    if (!encoder->Encode(frame.pixels, frame.timestamp)) {
                        shared->dropped.fetch_add(1);
                    }
                } catch (const VideoError& error) {
                    shared->error = error;
                }
            }
            std::lock_guard lock(shared->mutex);
            shared->spares.push_back(std::move(frame.pixels));
        }
        if (encoder && !shared->error && !abandoned) {
            try {
                if (encoder->EncodedFrames() == 0) {
                    Fail(VideoErrorKind::Io, fmt::format("nothing was recorded into {}",
                                                         file.string()));
                }
                encoder->Finish();
            } catch (const VideoError& error) {
                shared->error = error;
            }
        }
        if (encoder) {
            shared->encoded = encoder->EncodedFrames();
        }
        encoder.reset();  // closes the file
        if (abandoned || shared->error) {
            // The error-code overload keeps a failed removal from throwing out of the thread,
            // which would end the process.
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
        {
            // Set under the mutex so that FinishWritingBlocking cannot test the flag, miss this
            // change and then sleep past the notification. The release store makes `error` and
            // `encoded` visible to a thread that reads the flag without the lock.
            std::lock_guard lock(shared->mutex);
            shared->finished.store(true, std::memory_order_release);
        }
        shared->finishedWake.notify_all();
    });
}

// Destroying an unfinished recorder abandons it, and the worker then deletes the file. If
// finishing was requested earlier, `abandoned` stays false and the join waits until the queued
// frames are encoded and the file is complete.
Mp4Recorder::~Mp4Recorder() {
    {
        std::lock_guard lock(_shared->mutex);
        if (!_shared->finishRequested) {
            _shared->finishRequested = true;
            _shared->abandoned = true;
        }
    }
    _shared->wake.notify_one();
    _worker.join();
}

void Mp4Recorder::CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t timestamp) {
    const std::size_t expected = static_cast<std::size_t>(_width) * _height * 4;
    if (pixels.size() != expected) {
        throw std::invalid_argument(fmt::format(
            "Mp4Recorder::CommitFrame: {} bytes for a {} x {} RGBA frame of {} bytes",
            pixels.size(), _width, _height, expected));
    }
    std::vector<std::uint8_t> buffer;
    {
        std::unique_lock lock(_shared->mutex);
        if (_shared->waitForRoom) {
            // The worker takes a frame off the queue whether or not its encoder works, so this
            // wait always ends.
            _shared->room.wait(lock, [&] {
                return static_cast<int>(_shared->queue.size()) < _shared->capacity ||
                       _shared->finishRequested;
            });
        }
        if (_shared->finishRequested) {
            return;
        }
        // With waitForRoom the queue has room by now, so the timestamp is the one reason left to
        // drop a frame.
        if (timestamp <= _lastTimestamp ||
            static_cast<int>(_shared->queue.size()) >= _shared->capacity) {
            _shared->dropped.fetch_add(1);
            return;
        }
        if (!_shared->spares.empty()) {
            buffer = std::move(_shared->spares.back());
            _shared->spares.pop_back();
        }
    }
    // Updated for accepted frames only, so one dropped for a full queue does not raise the bar for
    // the next.
    _lastTimestamp = timestamp;
    // The copy happens outside the lock, so the worker never waits for it. The padding is for
    // swscale, whose vector code reads whole blocks past the end of a row.
    buffer.resize(expected + RowPadding);
    std::memcpy(buffer.data(), pixels.data(), expected);
    {
        // The lock was released for the copy, but the room found earlier is still there: the
        // worker only shrinks the queue, and commits come from one thread.
        std::lock_guard lock(_shared->mutex);
        _shared->queue.push_back({std::move(buffer), timestamp});
    }
    _shared->committed.fetch_add(1);
    _shared->wake.notify_one();
}

// Both finishing calls go through here, so a second one of either kind throws instead of waiting
// again.
void Mp4Recorder::RequestFinish() {
    {
        std::lock_guard lock(_shared->mutex);
        if (_shared->finishRequested) {
            throw std::logic_error("Mp4Recorder: the recording was already finished");
        }
        _shared->finishRequested = true;
    }
    _shared->wake.notify_one();
}

std::string Mp4Recorder::FinishedResult(const Shared& shared) {
    if (shared.error) {
        Mp4RecorderLog.Error("Recording into {} failed: {}", shared.path, shared.error->what());
        throw *shared.error;
    }
    Mp4RecorderLog.Info("Finished {}: {} frames, {} dropped", shared.path, shared.encoded,
                        shared.dropped.load());
    return shared.path;
}

engine::Task<std::string> Mp4Recorder::FinishWriting() {
    RequestFinish();
    // The recorder may be destroyed while this waits; its worker state may not.
    std::shared_ptr<Shared> shared = _shared;
    const Shared* state = shared.get();
    // Acquire pairs with the worker's release store, so `error` and `encoded` are complete once
    // this reads true.
    auto finished = [state] { return state->finished.load(std::memory_order_acquire); };
    co_await engine::WaitUntil(finished);
    co_return FinishedResult(*state);
}

std::string Mp4Recorder::FinishWritingBlocking() {
    RequestFinish();
    {
        std::unique_lock lock(_shared->mutex);
        _shared->finishedWake.wait(lock, [this] { return _shared->finished.load(); });
    }
    return FinishedResult(*_shared);
}

std::int64_t Mp4Recorder::DroppedFrameCount() const {
    return _shared->dropped.load();
}

std::int64_t Mp4Recorder::CommittedFrameCount() const {
    return _shared->committed.load();
}

// Leaves out the frame the worker is encoding, since that one was already taken off the queue.
int Mp4Recorder::QueuedFrameCount() const {
    std::lock_guard lock(_shared->mutex);
    return static_cast<int>(_shared->queue.size());
}

}  // namespace platform
