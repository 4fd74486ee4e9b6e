/*
 * Maps each error kind to its enumerator's spelling, as a view of a string literal that stays
 * valid for the whole program.
 */
#include "engine/image/ImageError.h"

namespace engine {

std::string_view ToString(ImageErrorKind kind) {
    switch (kind) {
        case ImageErrorKind::NotAnImage:
            return "NotAnImage";
        case ImageErrorKind::Truncated:
            return "Truncated";
        case ImageErrorKind::Corrupt:
            return "Corrupt";
        case ImageErrorKind::Unsupported:
            return "Unsupported";
        case ImageErrorKind::TooLarge:
            return "TooLarge";
        case ImageErrorKind::InvalidArgument:
            return "InvalidArgument";
        case ImageErrorKind::OutOfBounds:
            return "OutOfBounds";
        case ImageErrorKind::Io:
            return "Io";
    }
    // Reached only by a value outside the cases above; without a default label, compilers can warn
    // about an unhandled enumerator.
    return "Unknown";
}

}  // namespace engine
