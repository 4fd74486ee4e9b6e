#pragma once
// The recording side of the video adapter: an encoder fed with raw frames that finishes into a
// file. What the module may assume of it:
// - Threads: every call is made on the main thread, and every call returns at once. CommitFrame
//   copies the pixels into a queue; conversion and encoding run on the recorder's own worker.
// - Timing: the encoder holds no frame back (no reordering, no look-ahead), so finishing costs
//   the frames still queued plus closing the file, not seconds of buffered video.
// - Frames: RGBA, 8 bits a channel, rows bottom-up (as read back from GL), exactly
//   FrameWidth() x FrameHeight(). A frame that arrives while the queue is full, or whose
//   timestamp does not grow, is dropped and counted; the frame loop never waits for the encoder.
// - Errors: settings the encoder cannot take fail at creation (VideoError). A failure while
//   encoding or writing (no encoder, a full disk) surfaces once, from FinishWriting.
// - Files: the recorder writes one file, named by whoever made it; destroying a recorder that was
//   never finished deletes its partial file.

#include "engine/async/Task.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

struct MediaRecorderSettings {
    int Width = 720;   // pixels, even
    int Height = 1280;  // pixels, even
    int FrameRate = 30;  // frames per second the rate control plans for
    // Audio is not recorded: both must be 0.
    int AudioSampleRate = 0;
    int AudioChannelCount = 0;
    int Bitrate = 5'909'760;  // bits per second
    int KeyframeInterval = 3;  // seconds between keyframes
};

class IMediaRecorder {
public:
    virtual ~IMediaRecorder() = default;

    [[nodiscard]] virtual int FrameWidth() const = 0;
    [[nodiscard]] virtual int FrameHeight() const = 0;

    // Queues one frame taken at `timestamp` (nanoseconds of the recording's clock; the first
    // frame committed becomes time zero of the video). Throws std::invalid_argument for a pixel
    // count that is not FrameWidth() * FrameHeight() * 4. Ignored after FinishWriting.
    virtual void CommitFrame(std::span<const std::uint8_t> pixels, std::int64_t timestamp) = 0;

    // Encodes what is queued and finishes the file; completes on the main thread with its path.
    // Fails with VideoError when nothing was recorded or the file could not be written (the
    // partial file is then deleted). At most once.
    [[nodiscard]] virtual engine::Task<std::string> FinishWriting() = 0;

    // Frames dropped so far (full queue, timestamps that did not grow).
    [[nodiscard]] virtual std::int64_t DroppedFrameCount() const = 0;
    // Frames accepted into the queue so far.
    [[nodiscard]] virtual std::int64_t CommittedFrameCount() const = 0;
};

// Makes recorders; each gets a new file of its own. Main thread.
class IMediaRecorderFactory {
public:
    virtual ~IMediaRecorderFactory() = default;
    // Throws VideoError (InvalidArgument) for settings the encoder cannot take.
    [[nodiscard]] virtual std::unique_ptr<IMediaRecorder> CreateRecorder(
        const MediaRecorderSettings& settings) = 0;
};

}  // namespace platform
