#pragma once
// The one error type of platform/video: what went wrong recording, opening, decoding or fetching
// a video, with a message that names the file or address and the cause.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class VideoErrorKind {
    InvalidArgument,     // settings the encoder cannot take (odd size, no frame rate, audio)
    EncoderUnavailable,  // FFmpeg has no H.264 encoder or refused to open it
    Io,                  // a file that cannot be opened, read or written
    NotAVideo,           // no container FFmpeg recognises, or no video stream in it
    Unsupported,         // a video stream without a decoder here
    TooLarge,            // over the decoder's limits (size, duration, file bytes)
    Truncated,           // the file ends before the frames its index promises
    Corrupt,             // the decoder refused the stream's data
    Download,            // an http(s) source could not be fetched
};

[[nodiscard]] std::string_view ToString(VideoErrorKind kind);

class VideoError : public std::runtime_error {
public:
    VideoError(VideoErrorKind kind, const std::string& message)
        : std::runtime_error(message), _kind(kind) {}
    [[nodiscard]] VideoErrorKind Kind() const { return _kind; }

private:
    VideoErrorKind _kind;
};

}  // namespace platform
