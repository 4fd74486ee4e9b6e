/*
 * Brings up an OpenGL ES 3 context through EGL, with either an off-screen pbuffer or a native
 * window's surface as the screen. Both factory functions check their arguments, then have `State`
 * open a display, choose a config, create the context, and finally create and bind the surface.
 * `State` owns the EGL handles and is filled step by step, so a step that throws leaves its
 * destructor to release what was already made. The cached screen size comes from EGL, not from the
 * caller, and is read again after a surface is created, a window resize or a window present.
 */
#include "engine/render/EglPlatform.h"

#include "engine/render/GraphicsError.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace engine {

namespace {

// Reading the error also resets it to EGL_SUCCESS, so call this once, straight after the failing
// call and before any other EGL call on the thread. A failed allocation reads "EGL_BAD_ALLOC
// (0x3003)"; codes outside the list keep their number after "unknown".
std::string EglErrorText() {
    EGLint code = eglGetError();
    const char* name = "unknown";
    switch (code) {
        case EGL_SUCCESS:
            name = "EGL_SUCCESS";
            break;
        case EGL_NOT_INITIALIZED:
            name = "EGL_NOT_INITIALIZED";
            break;
        case EGL_BAD_ACCESS:
            name = "EGL_BAD_ACCESS";
            break;
        case EGL_BAD_ALLOC:
            name = "EGL_BAD_ALLOC";
            break;
        case EGL_BAD_ATTRIBUTE:
            name = "EGL_BAD_ATTRIBUTE";
            break;
        case EGL_BAD_CONFIG:
            name = "EGL_BAD_CONFIG";
            break;
        case EGL_BAD_CONTEXT:
            name = "EGL_BAD_CONTEXT";
            break;
        case EGL_BAD_CURRENT_SURFACE:
            name = "EGL_BAD_CURRENT_SURFACE";
            break;
        case EGL_BAD_DISPLAY:
            name = "EGL_BAD_DISPLAY";
            break;
        case EGL_BAD_MATCH:
            name = "EGL_BAD_MATCH";
            break;
        case EGL_BAD_NATIVE_PIXMAP:
            name = "EGL_BAD_NATIVE_PIXMAP";
            break;
        case EGL_BAD_NATIVE_WINDOW:
            name = "EGL_BAD_NATIVE_WINDOW";
            break;
        case EGL_BAD_PARAMETER:
            name = "EGL_BAD_PARAMETER";
            break;
        case EGL_BAD_SURFACE:
            name = "EGL_BAD_SURFACE";
            break;
        case EGL_CONTEXT_LOST:
            name = "EGL_CONTEXT_LOST";
            break;
        default:
            break;
    }
    return fmt::format("{} (0x{:04x})", name, code);
}

// Matches whole names in a space-separated list, because one extension's name can be the start of
// another's. Looking for "EGL_EXT_a" in "EGL_EXT_ab EGL_EXT_a", the hit at 0 ends before a 'b' and
// is passed over; the one at 11 ends at the list's end, 20, and counts. A null list has no
// extensions.
bool HasExtension(const char* list, std::string_view extension) {
    if (list == nullptr) {
        return false;
    }
    std::string_view all(list);
    size_t at = 0;
    while ((at = all.find(extension, at)) != std::string_view::npos) {
        size_t end = at + extension.size();
        bool startOk = at == 0 || all[at - 1] == ' ';
        bool endOk = end == all.size() || all[end] == ' ';
        if (startOk && endOk) {
            return true;
        }
        at = end;
    }
    return false;
}

// EGLNativeWindowType is a pointer on Android and an integer on X11; the handle arrives untyped.
template <typename Native>
Native ToNativeWindowAs(void* window) {
    // `if constexpr` in a template drops the branch not taken; with a plain `if`, both casts would
    // have to compile for either kind of handle, and they don't.
    if constexpr (std::is_pointer_v<Native>) {
        return static_cast<Native>(window);
    } else {
        return static_cast<Native>(reinterpret_cast<std::uintptr_t>(window));
    }
}

EGLNativeWindowType ToNativeWindow(void* window) {
    return ToNativeWindowAs<EGLNativeWindowType>(window);
}

}  // namespace

// Each handle starts at EGL's "none" value, which is how the destructor and the display fallback
// tell what exists.
struct EglPlatform::State {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    // Picks the config's surface type, and later whether resizing makes a new pbuffer or only
    // reads the window's size.
    bool headless = true;
    std::string displayKind;
    int width = 0;
    int height = 0;

    // Unbinds first, since EGL puts off destroying a surface or context that is still current. The
    // display goes last because the other calls need it.
    ~State() {
        if (display == EGL_NO_DISPLAY) {
            return;
        }
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE) {
            eglDestroySurface(display, surface);
        }
        if (context != EGL_NO_CONTEXT) {
            eglDestroyContext(display, context);
        }
        eglTerminate(display);
    }

    void Initialize(bool wantHeadless) {
        headless = wantHeadless;
        if (headless) {
            // Asked without a display, EGL lists its client extensions, or returns null if it
            // can't; HasExtension takes null as "not supported".
            const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
            auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
                eglGetProcAddress("eglGetPlatformDisplayEXT"));
            if (getPlatformDisplay != nullptr &&
                HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
                display =
                    getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
                    displayKind = "surfaceless";
                } else {
                    // Forgetting the display sends a headless start on to the default display
                    // below instead of failing.
                    display = EGL_NO_DISPLAY;
                }
            }
        }
        if (display == EGL_NO_DISPLAY) {
            display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (display == EGL_NO_DISPLAY) {
                throw GraphicsError(GraphicsErrorKind::NoDisplay,
                                    "EGL: no display (surfaceless platform unavailable and "
                                    "eglGetDisplay(EGL_DEFAULT_DISPLAY) failed)");
            }
            if (!eglInitialize(display, nullptr, nullptr)) {
                std::string error = EglErrorText();
                // The destructor must not unbind or terminate a display that never initialized, so
                // the handle is cleared before throwing.
                display = EGL_NO_DISPLAY;
                throw GraphicsError(GraphicsErrorKind::NoDisplay,
                                    "EGL: eglInitialize failed on the default display: " + error);
            }
            displayKind = "default display";
        }

        EGLint surfaceBit = headless ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT;
        // The sizes are minimums, so the config may have more bits than asked for. Only the first
        // match is taken.
        const EGLint attributes[] = {
            EGL_SURFACE_TYPE, surfaceBit, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
            EGL_RED_SIZE,     8,          EGL_GREEN_SIZE,      8,
            EGL_BLUE_SIZE,    8,          EGL_ALPHA_SIZE,      8,
            EGL_DEPTH_SIZE,   24,         EGL_STENCIL_SIZE,    8,
            EGL_NONE};
        EGLint count = 0;
        // A call that succeeds can still match nothing, hence the separate test of the count.
        if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
            throw GraphicsError(GraphicsErrorKind::NoConfig,
                                fmt::format("EGL: no GLES 3 config with RGBA8, depth 24, stencil 8 "
                                            "and {} surfaces on the {}",
                                            headless ? "pbuffer" : "window", displayKind));
        }
        // eglCreateContext makes a context for the API bound on this thread, so this has to come
        // first.
        if (!eglBindAPI(EGL_OPENGL_ES_API)) {
            throw GraphicsError(GraphicsErrorKind::ContextCreation,
                                "EGL: eglBindAPI(EGL_OPENGL_ES_API) failed: " + EglErrorText());
        }
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION,
                                            0, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT) {
            throw GraphicsError(GraphicsErrorKind::ContextCreation,
                                "EGL: no GLES 3.0 context: " + EglErrorText());
        }
    }

    // Also serves resizing: the new surface is created and bound before the old one is destroyed,
    // so if creation fails the old screen stays in place. Pixels are not carried over.
    void CreatePbuffer(int w, int h) {
        const EGLint attributes[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
        EGLSurface created = eglCreatePbufferSurface(display, config, attributes);
        if (created == EGL_NO_SURFACE) {
            throw GraphicsError(GraphicsErrorKind::SurfaceCreation,
                                fmt::format("EGL: no {} x {} pbuffer: {}", w, h, EglErrorText()));
        }
        EGLSurface old = surface;
        surface = created;
        Bind();
        if (old != EGL_NO_SURFACE) {
            eglDestroySurface(display, old);
        }
        QuerySize();
    }

    void CreateWindowSurface(void* window) {
        surface = eglCreateWindowSurface(display, config, ToNativeWindow(window), nullptr);
        if (surface == EGL_NO_SURFACE) {
            throw GraphicsError(GraphicsErrorKind::SurfaceCreation,
                                "EGL: no window surface: " + EglErrorText());
        }
        Bind();
        QuerySize();
    }

    // Uses one surface for both drawing and reading, and affects only the calling thread.
    void Bind() const {
        if (!eglMakeCurrent(display, surface, surface, context)) {
            throw GraphicsError(GraphicsErrorKind::ContextCreation,
                                "EGL: eglMakeCurrent failed: " + EglErrorText());
        }
    }

    // The zeros are what remains if a query fails.
    void QuerySize() {
        EGLint w = 0;
        EGLint h = 0;
        eglQuerySurface(display, surface, EGL_WIDTH, &w);
        eglQuerySurface(display, surface, EGL_HEIGHT, &h);
        width = w;
        height = h;
    }
};

EglPlatform::EglPlatform(std::unique_ptr<State> state) : _state(std::move(state)) {
}
EglPlatform::~EglPlatform() = default;

std::unique_ptr<EglPlatform> EglPlatform::CreateHeadless(int width, int height) {
    if (width < 1 || height < 1) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            fmt::format("EGL: screen size {} x {} is not positive", width, height));
    }
    auto state = std::make_unique<State>();
    state->Initialize(true);
    state->CreatePbuffer(width, height);
    return std::unique_ptr<EglPlatform>(new EglPlatform(std::move(state)));
}

// The window stays the caller's; only the EGL surface made on it is destroyed here.
std::unique_ptr<EglPlatform> EglPlatform::CreateForWindow(void* nativeWindow) {
    if (nativeWindow == nullptr) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument, "EGL: no native window given");
    }
    auto state = std::make_unique<State>();
    state->Initialize(false);
    state->CreateWindowSurface(nativeWindow);
    return std::unique_ptr<EglPlatform>(new EglPlatform(std::move(state)));
}

std::string EglPlatform::Describe() const {
    return fmt::format("EGL {} {}, {}, {} {} x {}", eglQueryString(_state->display, EGL_VERSION),
                       eglQueryString(_state->display, EGL_VENDOR), _state->displayKind,
                       _state->headless ? "pbuffer" : "window", _state->width, _state->height);
}

void EglPlatform::MakeCurrent() {
    _state->Bind();
}

// A context can be current on only one thread at a time, so release it here before calling
// MakeCurrent on another.
void EglPlatform::ReleaseCurrent() {
    eglMakeCurrent(_state->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

int EglPlatform::ScreenWidth() const {
    return _state->width;
}
int EglPlatform::ScreenHeight() const {
    return _state->height;
}

// Headless, going from 800 x 600 to 1024 x 768 replaces the pbuffer and leaves the context current
// on the calling thread; asking for 800 x 600 again does nothing. For a window the arguments are
// checked but otherwise unused.
void EglPlatform::ResizeScreen(int width, int height) {
    if (width < 1 || height < 1) {
        throw GraphicsError(GraphicsErrorKind::InvalidArgument,
                            fmt::format("EGL: screen size {} x {} is not positive", width, height));
    }
    if (_state->headless) {
        if (width != _state->width || height != _state->height) {
            _state->CreatePbuffer(width, height);
        }
    } else {
        // The window decides; read back what it has now.
        _state->QuerySize();
    }
}

// A pbuffer has no back buffer to swap, so headless this does nothing. For a window, the size is
// read after the swap, when a resize may have taken effect, so ScreenWidth and ScreenHeight can
// change here.
void EglPlatform::Present() {
    if (!_state->headless) {
        eglSwapBuffers(_state->display, _state->surface);
        _state->QuerySize();
    }
}

}  // namespace engine
