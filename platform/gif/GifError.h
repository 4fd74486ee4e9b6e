#pragma once
// The one error type of platform/gif: what went wrong reading, decoding, fetching or writing a
// GIF, with a message that names the cause (and the source where there is one).

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class GifErrorKind {
    InvalidArgument,  // frames or sizes the encoder cannot write
    Io,               // a file that cannot be opened, read or written
    NotAGif,          // no GIF signature, or no readable screen descriptor
    Truncated,        // the bytes end inside a header, a frame or a block
    TooLarge,         // over the decoder's limits (size, frames, bytes, decode budget)
    Corrupt,          // a frame or its compressed data that cannot be decoded
    Download,         // an http(s) source could not be fetched
};

[[nodiscard]] std::string_view ToString(GifErrorKind kind);

class GifError : public std::runtime_error {
public:
    GifError(GifErrorKind kind, const std::string& message)
        : std::runtime_error(message), _kind(kind) {}
    [[nodiscard]] GifErrorKind Kind() const { return _kind; }

private:
    GifErrorKind _kind;
};

}  // namespace platform
