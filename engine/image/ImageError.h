#pragma once
// The one error type of the image folder: bytes from outside that are not a usable picture, a
// picture over the decode budget, a crop outside the image, a file that cannot be read or written.
// The kind lets callers branch; the message names what was wrong for logs and popups.

#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

enum class ImageErrorKind {
    NotAnImage,   // neither PNG nor JPEG by signature
    Truncated,    // the data ends before the picture does
    Corrupt,      // the codec rejected the data
    Unsupported,  // valid but not decodable here (for example a CMYK JPEG)
    TooLarge,     // over ImageDecodeLimits; refused before the pixels were allocated
    InvalidArgument,
    OutOfBounds,
    Io,
};

[[nodiscard]] std::string_view ToString(ImageErrorKind kind);

class ImageError : public std::runtime_error {
public:
    ImageError(ImageErrorKind kind, const std::string& message)
        : std::runtime_error(message), _kind(kind) {}

    [[nodiscard]] ImageErrorKind Kind() const noexcept { return _kind; }

private:
    ImageErrorKind _kind;
};

}  // namespace engine
