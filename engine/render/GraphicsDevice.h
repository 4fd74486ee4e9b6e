#pragma once
// The process's GLES 3 device: one GL context and the surface that stands for the screen, made
// once and kept until the process ends. The first `Get()` makes a headless EGL device sized to
// `Screen` unless a platform (a phone's window surface) was installed before. Every GL call of
// the renderer runs on the main thread, the thread that created the device; calls from other
// threads throw GraphicsError (WrongThread), except releasing GPU objects, which any thread may
// do (the release is carried out on the main thread at the next frame's render).

#include "engine/render/GraphicsPlatform.h"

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
    // Throws GraphicsError (NoDisplay, NoConfig, ContextCreation, SurfaceCreation) when no GLES 3
    // context can be had; a later call tries again.
    [[nodiscard]] static GraphicsDevice& Get();
    // Makes the device over `platform` (whose context must be GLES 3). Throws std::logic_error
    // when a device exists already.
    static GraphicsDevice& Install(std::unique_ptr<GraphicsPlatform> platform);
    [[nodiscard]] static bool Exists();

    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    [[nodiscard]] const GraphicsDeviceInfo& info() const { return _info; }
    // Pixel-buffer read-backs with fences are part of GLES 3.0.
    [[nodiscard]] bool supportsAsyncGPUReadback() const { return true; }
    [[nodiscard]] bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }

    // Size of the screen target in pixels (the platform's surface).
    [[nodiscard]] int screenWidth() const { return _platform->ScreenWidth(); }
    [[nodiscard]] int screenHeight() const { return _platform->ScreenHeight(); }
    // Brings the screen surface to Screen::width() x Screen::height() (headless surfaces only;
    // a window keeps its own size). Called by the pipeline before each frame is drawn.
    void SyncScreenSize();
    // Shows the frame; called by the pipeline after the end-of-frame continuations.
    void Present();

    // Frees GPU objects released from other threads since the last call. Main thread.
    void CollectReleasedObjects();

    // Frames presented so far (for diagnostics and tests).
    [[nodiscard]] int64_t presentedFrames() const { return _presentedFrames; }

private:
    explicit GraphicsDevice(std::unique_ptr<GraphicsPlatform> platform);

    std::unique_ptr<GraphicsPlatform> _platform;
    GraphicsDeviceInfo _info;
    std::thread::id _mainThread;
    int64_t _presentedFrames = 0;
};

}  // namespace engine
