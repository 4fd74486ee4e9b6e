/*
 * Keeps the process's one GL context behind a single device slot and decides which thread may use
 * it. Install fills the slot once; the constructor makes the context current, checks its version
 * and sets the pixel-store state. The gl helpers compare the calling thread with the stored main
 * thread: RequireMainThread throws elsewhere, while a release from another thread goes into a
 * mutex-guarded queue that CollectReleasedObjects empties later. ReleaseThread and AdoptThread
 * hand the context from one thread to another, and the stored thread id follows it.
 */
#include "engine/render/GraphicsDevice.h"

#include "engine/async/MainThreadQueue.h"
#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GlInternal.h"
#include "engine/render/GraphicsError.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

namespace {

// The device lives until the process ends and is never torn down: GPU objects held by statics
// are released during static destruction, and unloading the driver then would pull the context
// from under them (and under the driver's own exit handlers).
GraphicsDevice*& DeviceSlot() {
    static GraphicsDevice* device = nullptr;
    return device;
}

// Set while the device lives; GPU objects outliving it have nothing left to release.
std::atomic<bool> g_deviceAlive{false};

// GL names and fences waiting for the main thread. Both lists are touched only with the mutex
// held, since releases may arrive from several threads at once.
struct ReleasedObjects {
    std::mutex mutex;
    std::vector<std::pair<gl::ObjectType, GLuint>> objects;
    std::vector<GLsync> syncs;
};

// A function-local static is built on first use, so a release can queue here whatever the order in
// which other statics are initialised.
ReleasedObjects& Released() {
    static ReleasedObjects released;
    return released;
}

// Needs the context current on the calling thread, which it does not check itself. A new
// ObjectType needs its own case here, as there is no default branch to delete it.
void DeleteNow(gl::ObjectType type, GLuint name) {
    switch (type) {
        case gl::ObjectType::Texture:
            glDeleteTextures(1, &name);
            break;
        case gl::ObjectType::Framebuffer:
            glDeleteFramebuffers(1, &name);
            break;
        case gl::ObjectType::Renderbuffer:
            glDeleteRenderbuffers(1, &name);
            break;
        case gl::ObjectType::Buffer:
            glDeleteBuffers(1, &name);
            break;
        case gl::ObjectType::VertexArray:
            glDeleteVertexArrays(1, &name);
            break;
        case gl::ObjectType::Program:
            glDeleteProgram(name);
            break;
    }
}

const Logger& DeviceLog() {
    static const Logger logger("GraphicsDevice");
    return logger;
}

}  // namespace

GraphicsDevice& GraphicsDevice::Get() {
    auto& slot = DeviceSlot();
    if (!slot) {
        throw GraphicsError(
            GraphicsErrorKind::NotInstalled,
            "GraphicsDevice: no device is installed. The entry point installs one on its main "
            "thread before anything draws or makes a texture: "
            "GraphicsDevice::Install(EglPlatform::CreateHeadless(width, height)) on a desktop and "
            "in tests, GraphicsDevice::Install(EglPlatform::CreateForWindow(window)) on a phone");
    }
    return *slot;
}

GraphicsDevice& GraphicsDevice::Install(std::unique_ptr<GraphicsPlatform> platform) {
    // Taken by reference, so that the assignment below fills the slot itself. The checks run
    // before the platform is touched, and a throw leaves the slot as it was.
    auto& slot = DeviceSlot();
    // The context belongs to the thread that makes it; that must be the main thread.
    if (const MainThreadQueue* queue = MainThreadQueue::Current();
        queue != nullptr && !queue->IsMainThread()) {
        throw GraphicsError(GraphicsErrorKind::WrongThread,
                            "GraphicsDevice: the device must be installed on the main thread");
    }
    if (slot) {
        throw std::logic_error("GraphicsDevice::Install: a device exists already");
    }
    if (!platform) {
        throw std::invalid_argument("GraphicsDevice::Install: no platform");
    }
    // The slot is assigned only after the constructor returns. If the context is refused there,
    // the slot stays null and Install may be tried again with another platform.
    slot = new GraphicsDevice(std::move(platform));
    return *slot;
}

bool GraphicsDevice::Exists() {
    return static_cast<bool>(DeviceSlot());
}

GraphicsDevice::GraphicsDevice(std::unique_ptr<GraphicsPlatform> platform)
    : _platform(std::move(platform)), _mainThread(std::this_thread::get_id()) {
    // Comes first because the glGet calls below answer only for a context that is current on this
    // thread.
    _platform->MakeCurrent();
    auto text = [](GLenum what) {
        const auto* value = reinterpret_cast<const char*>(glGetString(what));
        // glGetString returns null on failure, and a std::string must not be built from null.
        return std::string(value != nullptr ? value : "");
    };
    _info.platform = _platform->Describe();
    _info.vendor = text(GL_VENDOR);
    _info.renderer = text(GL_RENDERER);
    _info.version = text(GL_VERSION);
    // Starts at 0 so that a context that does not know GL_MAJOR_VERSION, and so writes nothing,
    // also fails the test below.
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    if (major < 3) {
        throw GraphicsError(GraphicsErrorKind::ContextCreation,
                            fmt::format("GL: the context is not GLES 3 ({})", _info.version));
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &_info.maxTextureSize);
    // Rows are tightly packed everywhere (RGB8 rows are not multiples of 4).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The same for read-backs: an RGB8 row 5 pixels wide is 15 bytes, which the default alignment
    // of 4 would pad to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Set after the last check that can refuse the context, so a refused one leaves the flag false
    // and Release does nothing.
    g_deviceAlive = true;
    DeviceLog().Info(fmt::format("{}; {} / {}", _info.platform, _info.renderer, _info.version));
}

GraphicsDevice::~GraphicsDevice() {
    CollectReleasedObjects();
    g_deviceAlive = false;
}

void GraphicsDevice::AdoptThread() {
    // Made current before the id is stored, so that IsMainThread does not turn true on this thread
    // before it holds the context.
    _platform->MakeCurrent();
    _mainThread = std::this_thread::get_id();
}

void GraphicsDevice::ReleaseThread() {
    if (!IsMainThread()) {
        throw GraphicsError(
            GraphicsErrorKind::WrongThread,
            "GraphicsDevice::ReleaseThread: only the main thread holds the context");
    }
    // Must precede ReleaseCurrent, because deleting needs the context. Objects released after this
    // point wait in the queue for the adopting thread.
    CollectReleasedObjects();
    _platform->ReleaseCurrent();
    // A default id equals that of no running thread, so IsMainThread is false everywhere until
    // AdoptThread.
    _mainThread = std::thread::id();
}

void GraphicsDevice::SyncScreenSize() {
    int w = Screen::Width();
    int h = Screen::Height();
    // Resizing only on a difference matters because a headless surface loses its content when it
    // is remade.
    if (w != _platform->ScreenWidth() || h != _platform->ScreenHeight()) {
        _platform->ResizeScreen(w, h);
    }
}

void GraphicsDevice::Present() {
    _platform->Present();
    ++_presentedFrames;
}

void GraphicsDevice::CollectReleasedObjects() {
    std::vector<std::pair<gl::ObjectType, GLuint>> objects;
    std::vector<GLsync> syncs;
    {
        // The lists are swapped out under the lock and deleted after it is dropped, so other
        // threads never wait on the driver to queue a release. What they add meanwhile stays for
        // the next call.
        auto& released = Released();
        std::lock_guard lock(released.mutex);
        objects.swap(released.objects);
        syncs.swap(released.syncs);
    }
    for (auto [type, name] : objects) {
        DeleteNow(type, name);
    }
    for (GLsync sync : syncs) {
        glDeleteSync(sync);
    }
}

namespace gl {

// With no device installed, Get throws NotInstalled before the thread is looked at.
void RequireMainThread(const char* what) {
    GraphicsDevice& device = GraphicsDevice::Get();
    if (!device.IsMainThread()) {
        throw GraphicsError(GraphicsErrorKind::WrongThread,
                            fmt::format("{}: GL calls belong on the main thread", what));
    }
}

bool CanCallGl() {
    // The slot is tested as well as the flag because the flag turns true inside the constructor,
    // before Install has stored the pointer.
    return g_deviceAlive && DeviceSlot() && DeviceSlot()->IsMainThread();
}

bool LogErrors(const char* what) {
    bool any = false;
    // GL can hold several error flags and glGetError clears one per call, so the loop reads until
    // none is left; otherwise a leftover would be blamed on a later call.
    for (GLenum code = glGetError(); code != GL_NO_ERROR; code = glGetError()) {
        any = true;
        static std::mutex mutex;
        static std::set<std::pair<std::string, GLenum>> reported;
        std::lock_guard lock(mutex);
        // Each pair of place and code is logged once, so an error repeated every frame does not
        // flood the log. The result is still true on the repeats.
        if (reported.emplace(what, code).second) {
            DeviceLog().Error(fmt::format("GL error 0x{:04x} after {}", code, what));
        }
    }
    return any;
}

void Release(ObjectType type, GLuint name) {
    // Name 0 is GL's "no object". Without a living device there is nothing to delete, so the name
    // is dropped rather than queued.
    if (name == 0 || !g_deviceAlive) {
        return;
    }
    // On the main thread the object goes at once; from elsewhere, or while no thread holds the
    // context, it is queued.
    if (CanCallGl()) {
        DeleteNow(type, name);
        return;
    }
    auto& released = Released();
    std::lock_guard lock(released.mutex);
    released.objects.emplace_back(type, name);
}

void ReleaseSync(GLsync sync) {
    if (sync == nullptr || !g_deviceAlive) {
        return;
    }
    if (CanCallGl()) {
        glDeleteSync(sync);
        return;
    }
    auto& released = Released();
    std::lock_guard lock(released.mutex);
    released.syncs.push_back(sync);
}

void CollectReleased() {
    if (CanCallGl()) {
        DeviceSlot()->CollectReleasedObjects();
    }
}

// Returns a linked program that the caller owns, or throws ShaderCompilation with the driver's
// log, cut to 2047 characters. The shaders, and a program that fails to link, are deleted on those
// paths.
GLuint BuildProgram(const std::string& name, const char* vertexSource, const char* fragmentSource) {
    auto compile = [&](GLenum stage, const char* source) {
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            glDeleteShader(shader);
            throw GraphicsError(
                GraphicsErrorKind::ShaderCompilation,
                fmt::format("shader \"{}\": the {} stage does not compile: {}", name,
                            stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log));
        }
        return shader;
    };
    GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = 0;
    try {
        fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        // The vertex shader already exists when the fragment stage fails, and nothing else would
        // delete it.
        glDeleteShader(vertex);
        throw;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Fixed attribute slots shared by every mesh.
    glBindAttribLocation(program, 0, "a_Position");
    glBindAttribLocation(program, 1, "a_UV");
    glBindAttribLocation(program, 2, "a_Color");
    // Attribute slots take effect only at link time, so the bindings above must come before this
    // call.
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw GraphicsError(GraphicsErrorKind::ShaderCompilation,
                            fmt::format("shader \"{}\" does not link: {}", name, log));
    }
    return program;
}

}  // namespace gl

}  // namespace engine
