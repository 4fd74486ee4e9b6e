#pragma once
// Draws the scene once a frame and owns the frame's GPU bookkeeping. Registered on a FrameLoop:
//   Input       (order 100)        completes asynchronous read-backs whose fence has signalled
//   Render      (order 0)          draws every enabled camera, lowest depth first
//   EndOfFrame  (order 1,000,000)  presents the screen, after the end-of-frame continuations
//                                  (screen captures) have read it
// For each camera: bind its target (its targetTexture, else the screen), clear by its clear
// flags, draw its CameraBackground material over the whole target, then the renderers whose
// object's layer is in its culling mask: opaque queues first (by queue), then transparent ones
// by sorting layer, sorting order, queue and distance from the camera, far to near.
// One per frame loop; creating it makes the GraphicsDevice (GraphicsError when there is no GPU).

#include "engine/base/FrameLoop.h"

#include <cstdint>

namespace engine {

class Camera;
class GraphicsDevice;

class RenderPipeline {
public:
    static constexpr int ReadbackPollOrder = 100;
    static constexpr int RenderOrder = 0;
    static constexpr int PresentOrder = 1'000'000;

    struct FrameStats {
        int cameras = 0;
        int drawCalls = 0;
        int culledRenderers = 0;  // skipped by culling masks, summed over cameras
    };

    explicit RenderPipeline(FrameLoop& loop);
    ~RenderPipeline();
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    // The pipeline created last and still alive, or null.
    [[nodiscard]] static RenderPipeline* Current();

    [[nodiscard]] GraphicsDevice& device() const { return _device; }
    // Draws every enabled camera now (what the Render phase does).
    void RenderFrame();
    // Draws one camera into its target now (also a disabled one). Main thread.
    void RenderCamera(Camera& camera);
    [[nodiscard]] const FrameStats& lastFrameStats() const { return _stats; }

private:
    FrameLoop& _loop;
    GraphicsDevice& _device;
    FrameLoop::HandlerId _pollHandler;
    FrameLoop::HandlerId _renderHandler;
    FrameLoop::HandlerId _presentHandler;
    FrameStats _stats;
    RenderPipeline* _previous = nullptr;
};

}  // namespace engine
