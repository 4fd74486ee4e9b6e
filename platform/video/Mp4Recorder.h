#pragma once
// The MP4 encoder on FFmpeg: H.264 by libx264 in yuv420p (BT.709, limited range), in an MP4
// whose index sits at the front of the file, so that a player can start while it downloads.
// One worker thread per recorder converts (libswscale) and encodes; x264 runs with its
// zero-latency tuning (no B-frames, no look-ahead), so no frame waits inside the encoder. See
// IMediaRecorder.h for the contract.

#include "platform/video/IMediaRecorder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace platform {

struct Mp4RecorderOptions {
    // x264's speed preset. "superfast" encodes 720 x 1280 at 30 fps about 2.5 times faster than
    // real time on one core, with 0.2 dB more than "ultrafast" at the recorder's bitrate;
    // "veryfast" is below twice real time (bench_video measures the presets).
    std::string Preset = "superfast";
    // Encoder threads; the recorder's worker is one of them.
    int Threads = 1;
    // Frames waiting for the encoder before new ones are dropped (each Width * Height * 4 bytes).
    int QueueCapacity = 8;
    // CommitFrame waits for room in the queue instead of dropping the frame: for a simulation
    // that draws faster than real time, where which frames a full queue drops would depend on
    // the machine's load and the same run would not give the same video. Never on a phone (its
    // frames must keep coming).
    bool WaitForRoom = false;
};

class Mp4Recorder final : public IMediaRecorder {
public:
    // Writes `file` (its folder must exist). Throws VideoError (InvalidArgument) for settings the
    // encoder cannot take; problems opening the encoder or the file come from FinishWriting.
    Mp4Recorder(const MediaRecorderSettings& settings, std::filesystem::path file,
                Mp4RecorderOptions options = {});
    // Waits for the worker. A recorder never finished deletes its partial file.
    ~Mp4Recorder() override;
    Mp4Recorder(const Mp4Recorder&) = delete;
    Mp4Recorder& operator=(const Mp4Recorder&) = delete;

    [[nodiscard]] int FrameWidth() const override { return _width; }
    [[nodiscard]] int FrameHeight() const override { return _height; }
    void CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t timestamp) override;
    [[nodiscard]] engine::Task<std::string> FinishWriting() override;
    [[nodiscard]] std::int64_t DroppedFrameCount() const override;
    [[nodiscard]] std::int64_t CommittedFrameCount() const override;

    // FinishWriting for tools without a frame loop (the asset generator, benchmarks): blocks the
    // calling thread until the file is complete. Same errors; never on the main thread of a
    // running module.
    std::string FinishWritingBlocking();

    // Frames waiting for the worker now (a snapshot).
    [[nodiscard]] int QueuedFrameCount() const;
    [[nodiscard]] const std::filesystem::path& Path() const { return _file; }

    // Throws VideoError (InvalidArgument) naming the first setting the encoder cannot take.
    static void CheckSettings(const MediaRecorderSettings& settings);

private:
    struct Shared;
    // Asks the worker to finish; throws std::logic_error the second time.
    void RequestFinish();
    // The path, or the worker's error; once the worker has finished.
    static std::string FinishedResult(const Shared& shared);

    int _width;
    int _height;
    std::filesystem::path _file;
    std::shared_ptr<Shared> _shared;
    std::int64_t _lastTimestamp = INT64_MIN;
    std::thread _worker;
};

}  // namespace platform
