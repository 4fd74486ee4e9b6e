#pragma once
// Draws the UI's canvases (engine/ui) on the GPU. Owned by the RenderPipeline, which calls it from
// its Render handler, so that end-of-frame captures contain the UI:
//   BeginFrame    the UI layout pass (LayoutController::UpdateLayouts), then the geometry of
//                 every enabled root canvas, built once for the frame's cameras
//   CollectDraws  per camera: one draw item per camera-space canvas of that camera and per
//                 world-space canvas on a layer it sees; the pipeline sorts them with the
//                 transparent scene (sorting layer and order, then distance, far first), and they
//                 are depth-tested against the opaque scene without writing depth
//   DrawOverlays  after every camera: the screen-space canvases over the screen
// Within a canvas, elements draw in the order the event system hit-tests them in reverse
// (sorting order, then canvas, then hierarchy order), so what is drawn on top takes the hit.
//
// What is drawn: UiImage (simple, sliced by the sprite's border, filled by its FilledPolygon,
// aspect kept), RawImage (any texture, by its uv rectangle) and Text (laid out by the font stack,
// through the fonts' glyph atlases; see UiFonts), each in its effective colour (tint times the
// opacity groups' alpha). Elements under a RectMask are clipped by the scissor rectangle around
// the masks' screen rectangles (exact for unrotated masks on screen-space canvases).
//
// Batching: consecutive elements in draw order share one draw call while they use at most
// `TexturesPerBatch` textures between them and lie under the same masks, so a screen of images
// from a few sprite sheets and texts in a few fonts is a handful of draw calls. Geometry is
// rebuilt every frame; text layouts are kept while a text, its rectangle and its fonts' atlases
// stay the same. Main thread.

#include "engine/render/DrawList.h"

#include <cstdint>
#include <memory>

namespace engine {

class CanvasRenderer {
public:
    static constexpr int TexturesPerBatch = 8;

    struct FrameStats {
        int canvases = 0;   // root canvases drawn or ready to draw this frame
        int elements = 0;   // graphics with something to draw
        int batches = 0;    // batches built (a world-space canvas seen by two cameras counts once)
        int drawCalls = 0;  // draw calls made, all cameras and the overlay together
    };

    CanvasRenderer();
    ~CanvasRenderer();
    CanvasRenderer(const CanvasRenderer&) = delete;
    CanvasRenderer& operator=(const CanvasRenderer&) = delete;

    void BeginFrame();
    void CollectDraws(const CameraView& view, DrawList& out);
    // Draws onto the bound screen target; `screenDrawn` false means no camera drew the screen
    // this frame, so it is cleared to black first. Returns the draw calls made.
    int DrawOverlays(int screenWidth, int screenHeight, bool screenDrawn);

    [[nodiscard]] const FrameStats& LastFrameStats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
