#pragma once
// The process's GLES 3 device: one GL context and the surface that stands for the screen, made
// once and kept until the process ends. Each entry point installs it before anything draws or
// makes a GPU resource: the desktop runner and the tests a headless EGL device, the JNI bridge
// the one of its host, a phone's window surface:
//
//   GraphicsDevice::Install(EglPlatform::CreateHeadless(Screen::width(), Screen::height()));
//
// Without an install, `Get()` (and so every GL call) throws GraphicsError (NotInstalled) saying
// so; nothing makes a device behind the caller's back.
//
// Every GL call of the renderer runs on the main thread, the thread that installed the device or
// adopted it last; calls from other threads throw GraphicsError (WrongThread), except releasing
// GPU objects, which any thread may do (the release is carried out on the main thread at the next
// frame's render). A host that runs the module on a new thread after stopping it once (the JNI
// bridge) releases the device on the old thread and adopts it on the new one.

#include "engine/render/GraphicsPlatform.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace engine {

struct GraphicsDeviceInfo {
    std::string platform;  // GraphicsPlatform::Describe()
    std::string vendor;
    std::string renderer;  // "llvmpipe (LLVM 15.0.6, 256 bits)", "Adreno (TM) 650", ...
    std::string version;   // GL_VERSION
    int maxTextureSize = 0;
};

class GraphicsDevice {
public:
    // The installed device; GraphicsError (NotInstalled) when there is none.
    [[nodiscard]] static GraphicsDevice& Get();
    // Makes the device over `platform` (whose context must be GLES 3) on the calling thread,
    // which becomes the main thread. Throws std::logic_error when a device exists already, and
    // GraphicsError (ContextCreation) when the context is not GLES 3.
    static GraphicsDevice& Install(std::unique_ptr<GraphicsPlatform> platform);
    [[nodiscard]] static bool Exists();

    // Makes the context current on the calling thread, which becomes the main thread. The thread
    // that had it must have released it (ReleaseThread) or ended after releasing.
    void AdoptThread();
    // Releases the context from the calling thread (the main thread), which then makes no GL
    // calls until a thread adopts the device again.
    void ReleaseThread();

    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    [[nodiscard]] const GraphicsDeviceInfo& Info() const { return _info; }
    // Pixel-buffer read-backs with fences are part of GLES 3.0.
    [[nodiscard]] bool SupportsAsyncGPUReadback() const { return true; }
    [[nodiscard]] bool IsMainThread() const {
        return std::this_thread::get_id() == _mainThread.load();
    }

    // Size of the screen target in pixels (the platform's surface).
    [[nodiscard]] int ScreenWidth() const { return _platform->ScreenWidth(); }
    [[nodiscard]] int ScreenHeight() const { return _platform->ScreenHeight(); }
    // Brings the screen surface to Screen::width() x Screen::height() (headless surfaces only;
    // a window keeps its own size). Called by the pipeline before each frame is drawn.
    void SyncScreenSize();
    // Shows the frame; called by the pipeline after the end-of-frame continuations.
    void Present();

    // Frees GPU objects released from other threads since the last call. Main thread.
    void CollectReleasedObjects();

    // Frames presented so far (for diagnostics and tests).
    [[nodiscard]] int64_t PresentedFrames() const { return _presentedFrames; }

private:
    explicit GraphicsDevice(std::unique_ptr<GraphicsPlatform> platform);

    std::unique_ptr<GraphicsPlatform> _platform;
    GraphicsDeviceInfo _info;
    // Read from any thread (releases), changed by AdoptThread and ReleaseThread.
    std::atomic<std::thread::id> _mainThread;
    int64_t _presentedFrames = 0;
};

}  // namespace engine
