/*
 * Gives each error kind a short phrase for messages and logs. The views point at string literals,
 * so they stay valid for the whole run and the caller owns nothing.
 */
#include "engine/assets/AssetError.h"

namespace engine {

std::string_view ToString(AssetErrorKind kind) {
    switch (kind) {
        case AssetErrorKind::InvalidCatalog:
            return "invalid catalogue";
        case AssetErrorKind::UnknownKey:
            return "unknown key";
        case AssetErrorKind::UnknownSubAsset:
            return "unknown sub-asset";
        case AssetErrorKind::WrongType:
            return "wrong type";
        case AssetErrorKind::MissingFile:
            return "missing file";
        case AssetErrorKind::CorruptFile:
            return "corrupt file";
        case AssetErrorKind::InvalidBundle:
            return "invalid bundle";
        case AssetErrorKind::ChecksumMismatch:
            return "checksum mismatch";
        case AssetErrorKind::NotCached:
            return "not cached";
        case AssetErrorKind::Download:
            return "download failed";
        case AssetErrorKind::InvalidTemplate:
            return "invalid template";
        case AssetErrorKind::Instantiate:
            return "instantiation failed";
        case AssetErrorKind::Closed:
            return "catalogue closed";
        case AssetErrorKind::Io:
            return "i/o error";
    }
    // Reached only by a value outside the listed kinds, such as an integer cast to the enum. The
    // switch has no default label, so a compiler that warns about unhandled enumerators can point
    // out a kind added without a phrase.
    return "unknown";
}

}  // namespace engine
