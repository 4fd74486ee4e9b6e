/*
 * Gives each error kind a short phrase as a view of a string literal, which stays valid for the
 * whole run; a value outside the enum falls past the switch and yields "unknown".
 */
#include "platform/gif/GifError.h"

namespace platform {

std::string_view ToString(GifErrorKind kind) {
    switch (kind) {
        case GifErrorKind::InvalidArgument:
            return "invalid argument";
        case GifErrorKind::Io:
            return "input/output";
        case GifErrorKind::NotAGif:
            return "not a GIF";
        case GifErrorKind::Truncated:
            return "truncated";
        case GifErrorKind::TooLarge:
            return "too large";
        case GifErrorKind::Corrupt:
            return "corrupt";
        case GifErrorKind::Download:
            return "download";
    }
    return "unknown";
}

}  // namespace platform
