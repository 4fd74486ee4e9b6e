/*
 * Turns each error kind into the spelling of its enumerator, as a view of a string literal that
 * stays valid for the life of the process.
 */
#include "engine/render/GraphicsError.h"

namespace engine {

std::string_view ToString(GraphicsErrorKind kind) {
    switch (kind) {
        case GraphicsErrorKind::NotInstalled:
            return "NotInstalled";
        case GraphicsErrorKind::NoDisplay:
            return "NoDisplay";
        case GraphicsErrorKind::NoConfig:
            return "NoConfig";
        case GraphicsErrorKind::ContextCreation:
            return "ContextCreation";
        case GraphicsErrorKind::SurfaceCreation:
            return "SurfaceCreation";
        case GraphicsErrorKind::ShaderCompilation:
            return "ShaderCompilation";
        case GraphicsErrorKind::ResourceCreation:
            return "ResourceCreation";
        case GraphicsErrorKind::WrongThread:
            return "WrongThread";
        case GraphicsErrorKind::InvalidArgument:
            return "InvalidArgument";
        case GraphicsErrorKind::FontLoad:
            return "FontLoad";
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer. A new kind
    // needs its own case above.
    return "Unknown";
}

}  // namespace engine
