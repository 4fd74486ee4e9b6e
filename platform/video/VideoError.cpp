/*
 * Gives each error kind a short lower-case phrase; the views point at string literals, so they
 * stay valid for the life of the program.
 */
#include "platform/video/VideoError.h"

namespace platform {

std::string_view ToString(VideoErrorKind kind) {
    switch (kind) {
        case VideoErrorKind::InvalidArgument:
            return "invalid argument";
        case VideoErrorKind::EncoderUnavailable:
            return "encoder unavailable";
        case VideoErrorKind::Io:
            return "input/output";
        case VideoErrorKind::NotAVideo:
            return "not a video";
        case VideoErrorKind::Unsupported:
            return "unsupported";
        case VideoErrorKind::TooLarge:
            return "too large";
        case VideoErrorKind::Truncated:
            return "truncated";
        case VideoErrorKind::Corrupt:
            return "corrupt";
        case VideoErrorKind::Download:
            return "download";
    }
    // Reached only by a value outside the enumerators, such as a cast integer, since the cases
    // above cover them all.
    return "unknown";
}

}  // namespace platform
