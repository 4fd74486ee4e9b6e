#pragma once
// Draws the scene and the UI once a frame and owns the frame's GPU bookkeeping. Registered on a
// FrameLoop:
//   Input       (order 100)        completes asynchronous read-backs whose fence has signalled
//   Render      (order 0)          lays the UI out and builds its canvases (CanvasRenderer), draws
//                                  every enabled camera, lowest depth first, then the
//                                  screen-space canvases over the screen
//   EndOfFrame  (order 1,000,000)  presents the screen, after the end-of-frame continuations
//                                  (screen captures, which so contain the UI) have read it
// For each camera: bind its target (its targetTexture, else the screen), clear by its clear
// flags, draw its CameraBackground material over the whole target, then the renderers whose
// object's layer is in its culling mask: opaque queues first (by queue), then transparent ones
// (with the camera-space and world-space canvases it sees) by sorting layer, sorting order, queue
// and distance from the camera, far to near.
// One per frame loop; creating it makes the GraphicsDevice (GraphicsError when there is no GPU).

#include "engine/base/CurrentInstance.h"
#include "engine/base/FrameLoop.h"

#include <cstdint>
#include <memory>

namespace engine {

class Camera;
class CanvasRenderer;
class GraphicsDevice;

class RenderPipeline {
public:
    static constexpr int ReadbackPollOrder = 100;
    static constexpr int RenderOrder = 0;
    static constexpr int PresentOrder = 1'000'000;

    struct FrameStats {
        int cameras = 0;
        int drawCalls = 0;        // everything, the UI's included
        int uiDrawCalls = 0;      // the canvases' share
        int culledRenderers = 0;  // skipped by culling masks, summed over cameras
    };

    explicit RenderPipeline(FrameLoop& loop);
    ~RenderPipeline();
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    // The pipeline created last and still alive, or null.
    [[nodiscard]] static RenderPipeline* Current();

    [[nodiscard]] GraphicsDevice& Device() const { return _device; }
    [[nodiscard]] CanvasRenderer& Canvases() const { return *_canvases; }
    // Draws every enabled camera now (what the Render phase does).
    void RenderFrame();
    // Draws one camera into its target now (also a disabled one). Main thread.
    void RenderCamera(Camera& camera);
    [[nodiscard]] const FrameStats& LastFrameStats() const { return _stats; }

private:
    FrameLoop& _loop;
    GraphicsDevice& _device;
    FrameLoop::HandlerId _pollHandler;
    FrameLoop::HandlerId _renderHandler;
    FrameLoop::HandlerId _presentHandler;
    FrameStats _stats;
    std::unique_ptr<CanvasRenderer> _canvases;
    bool _screenDrawn = false;
    CurrentInstance<RenderPipeline> _current;
};

}  // namespace engine
