#pragma once
// The one error type of the renderer: no device installed, no GLES 3 context to be had (no display,
// no config, no context), a surface or GPU resource that could not be made, a shader the driver
// refused, a GL call from a thread other than the main thread, or a bad argument from outside (a
// sprite rect outside its texture, a font file that is not a font). The kind lets callers branch;
// the message names what failed.

#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

enum class GraphicsErrorKind {
    NotInstalled,     // no GraphicsDevice was installed by the entry point
    NoDisplay,        // EGL has no display to offer
    NoConfig,         // no framebuffer configuration for GLES 3 with the needed buffers
    ContextCreation,  // eglCreateContext or eglMakeCurrent failed
    SurfaceCreation,  // the pbuffer or window surface could not be made
    ShaderCompilation,
    ResourceCreation,  // a texture, framebuffer or buffer could not be made
    WrongThread,       // a GL call away from the main thread
    InvalidArgument,
    FontLoad,  // a font file that FreeType cannot open
};

[[nodiscard]] std::string_view ToString(GraphicsErrorKind kind);

class GraphicsError : public std::runtime_error {
public:
    GraphicsError(GraphicsErrorKind kind, const std::string& message)
        : std::runtime_error(message), _kind(kind) {}

    [[nodiscard]] GraphicsErrorKind Kind() const noexcept { return _kind; }

private:
    GraphicsErrorKind _kind;
};

}  // namespace engine
