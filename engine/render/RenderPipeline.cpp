/*
 * Draws each frame: cameras in ascending depth order, then the screen-space UI on top. The
 * constructor hooks three steps into the frame loop: polling of read-backs in the input phase,
 * RenderFrame in the render phase and presenting at the end of the frame. RenderCamera binds and
 * clears a camera's target, gathers draw items from canvases and renderers into one list, splits
 * them into opaque and transparent, sorts both and submits them. Errors are caught per camera and
 * per renderer, so one failure does not cost the rest of the frame.
 */
#include "engine/render/RenderPipeline.h"

#include "engine/base/log.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraBackground.h"
#include "engine/render/CanvasRenderer.h"
#include "engine/render/DrawList.h"
#include "engine/render/GlInternal.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace engine {

namespace {

// Sort keys worked out once per item, so the comparisons need not recompute them. The item pointer
// refers into the camera's DrawList, which must not change until the passes have been drawn.
struct SortedItem {
    const DrawItem* item;
    int queue;
    float distance;
    size_t sequence;
};

}  // namespace

RenderPipeline::RenderPipeline(FrameLoop& loop)
    : _loop(loop), _device(GraphicsDevice::Get()), _canvases(std::make_unique<CanvasRenderer>()) {
    _pollHandler = _loop.Add(
        FramePhase::Input, [] { AsyncGPUReadback::Poll(); }, ReadbackPollOrder);
    _renderHandler = _loop.Add(
        FramePhase::Render, [this] { RenderFrame(); }, RenderOrder);
    _presentHandler = _loop.Add(
        FramePhase::EndOfFrame, [this] { _device.Present(); }, PresentOrder);
    _current.Enter(this);
}

// The render and present handlers capture this, so they are removed before the object goes.
// Pending read-backs are ended only when no other pipeline is current after Leave, since a
// remaining one can still complete them.
RenderPipeline::~RenderPipeline() {
    _loop.Remove(_pollHandler);
    _loop.Remove(_renderHandler);
    _loop.Remove(_presentHandler);
    _current.Leave();
    if (Current() == nullptr) {
        AsyncGPUReadback::AbandonPending();
    }
}

RenderPipeline* RenderPipeline::Current() {
    return CurrentInstance<RenderPipeline>::Get();
}

void RenderPipeline::RenderFrame() {
    gl::RequireMainThread("RenderPipeline::RenderFrame");
    _device.CollectReleasedObjects();
    _device.SyncScreenSize();
    RenderBackend::CollectTemporaryTargets();
    // Counters start from zero here; RenderCamera and the overlay step add to them.
    _stats = FrameStats();
    _screenDrawn = false;
    try {
        _canvases->BeginFrame();
    } catch (const std::exception& error) {
        Log::Error("[RenderPipeline] the UI could not be built: {}", error.what());
    }
    std::vector<Camera*> cameras = Camera::AllCameras();
    // The sort is stable, so cameras of equal depth keep the order in which AllCameras lists them.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->Depth() < b->Depth(); });
    for (Camera* camera : cameras) {
        try {
            RenderCamera(*camera);
        } catch (const std::exception& error) {
            Log::Error("[RenderPipeline] camera \"{}\" failed: {}", camera->Name(), error.what());
        }
    }
    try {
        // The last camera may have left a texture bound, so the screen is bound again before the
        // overlays. This also happens when there is no camera; _screenDrawn tells DrawOverlays
        // whether one has drawn to the screen.
        if (RenderBackend::BindTarget(nullptr)) {
            const int calls = _canvases->DrawOverlays(_device.ScreenWidth(), _device.ScreenHeight(),
                                                      _screenDrawn);
            _stats.drawCalls += calls;
        }
    } catch (const std::exception& error) {
        Log::Error("[RenderPipeline] the screen-space UI could not be drawn: {}", error.what());
    }
    _stats.uiDrawCalls = _canvases->LastFrameStats().drawCalls;
}

void RenderPipeline::RenderCamera(Camera& camera) {
    gl::RequireMainThread("RenderPipeline::RenderCamera");
    RenderTexture* target = camera.TargetTexture().get();
    // A destroyed target is skipped quietly. Without this test BindTarget would also refuse it,
    // and the error below would be logged every frame.
    if (target != nullptr && target->IsDestroyed()) {
        return;
    }
    if (!RenderBackend::BindTarget(target)) {
        Log::Error("[RenderPipeline] camera \"{}\": its target texture cannot be created",
                   camera.Name());
        return;
    }
    ++_stats.cameras;
    _screenDrawn = _screenDrawn || target == nullptr;

    CameraView view;
    view.camera = &camera;
    const Transform& t = camera.GetTransform();
    view.position = t.Position();
    view.forward = t.Forward();
    view.up = t.Up();
    view.view = camera.WorldToCameraMatrix();
    view.projection = camera.ProjectionMatrix();
    view.viewProjection = view.projection * view.view;
    view.orthographic = camera.Orthographic();
    view.target = target;
    view.targetWidth = RenderBackend::TargetWidth(target);
    view.targetHeight = RenderBackend::TargetHeight(target);

    // Depth keeps the colours already in the target, so a camera of higher depth can draw over an
    // earlier one without being hidden by its geometry.
    switch (camera.ClearFlags()) {
        case CameraClearFlags::SolidColor:
            RenderBackend::Clear(true, true, camera.BackgroundColor());
            break;
        case CameraClearFlags::Depth:
            RenderBackend::Clear(false, true, Color());
            break;
        case CameraClearFlags::Nothing:
            break;
    }

    // Drawn after the clear and before everything else. DrawFullScreen works without the depth
    // test and so writes no depth, which lets all later items cover the background.
    if (auto background = camera.GetComponent<CameraBackground>();
        background && background->Enabled() && background->GetMaterial()) {
        if (RenderBackend::DrawFullScreen(*background->GetMaterial(), nullptr)) {
            ++_stats.drawCalls;
        }
    }

    // Renderers in the order they were enabled, so that equal sort keys keep a stable order.
    std::vector<Renderer*> renderers = Renderer::AllRenderers();
    std::sort(renderers.begin(), renderers.end(), [](const Renderer* a, const Renderer* b) {
        return a->EnableSequence() < b->EnableSequence();
    });
    DrawList list;
    int mask = camera.CullingMask();
    // Canvas items enter the list first and so have the lowest sequence numbers; when all other
    // keys are equal they are drawn before those of renderers. The culling mask is not applied to
    // them here.
    _canvases->CollectDraws(view, list);
    for (Renderer* renderer : renderers) {
        // Each layer is one bit of the mask: layer 3 tests bit value 8, so a mask of 5 culls it.
        if ((mask & (1 << renderer->GetGameObject().Layer())) == 0) {
            ++_stats.culledRenderers;
            continue;
        }
        try {
            renderer->CollectDraws(view, list);
        } catch (const std::exception& error) {
            Log::Error("[RenderPipeline] renderer on \"{}\" failed: {}", renderer->Name(),
                       error.what());
        }
    }

    std::vector<SortedItem> opaque;
    std::vector<SortedItem> transparent;
    const auto& items = list.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        // An item needs either its own command or both a mesh and a material; the queue lookup
        // below relies on the material being there.
        if (item.command == nullptr && (item.material == nullptr || item.mesh == nullptr)) {
            continue;
        }
        // Orthographic cameras measure along the view direction, others use the squared distance,
        // which sorts alike without a square root. For an offset of (3, 0, 4) and forward (0, 0,
        // 1) that gives 4 or 25; the two are never mixed, since one camera makes the whole list.
        Vector3 offset = item.sortPoint - view.position;
        float distance =
            view.orthographic ? Vector3::Dot(offset, view.forward) : offset.SqrMagnitude();
        int queue =
            item.command != nullptr ? RenderQueue::Transparent : item.material->RenderQueue();
        (queue < RenderQueue::TransparentFrom ? opaque : transparent)
            .push_back({&item, queue, distance, i});
    }
    // Queue comes before distance. The sequence as last key makes the order definite, so equal
    // items do not swap between frames and flicker.
    std::sort(opaque.begin(), opaque.end(), [](const SortedItem& a, const SortedItem& b) {
        if (a.queue != b.queue) {
            return a.queue < b.queue;
        }
        if (a.distance != b.distance) {
            return a.distance < b.distance;  // near first: fewer shaded pixels behind others
        }
        return a.sequence < b.sequence;
    });
    // Sorting layer and order outrank queue and distance: an item of order 1 is drawn after one of
    // order 0 in the same layer, even when it is farther away.
    std::sort(transparent.begin(), transparent.end(), [](const SortedItem& a, const SortedItem& b) {
        if (a.item->sortingLayer != b.item->sortingLayer) {
            return a.item->sortingLayer < b.item->sortingLayer;
        }
        if (a.item->sortingOrder != b.item->sortingOrder) {
            return a.item->sortingOrder < b.item->sortingOrder;
        }
        if (a.queue != b.queue) {
            return a.queue < b.queue;
        }
        if (a.distance != b.distance) {
            return a.distance > b.distance;  // far first, so nearer ones blend over them
        }
        return a.sequence < b.sequence;
    });
    // Opaque items go first, so that transparent ones blend over finished colours and are hidden
    // by the depth already written. A command reports its own number of draw calls, while a plain
    // item counts as one if it was drawn.
    for (const auto* pass : {&opaque, &transparent}) {
        for (const SortedItem& sorted : *pass) {
            if (sorted.item->command != nullptr) {
                _stats.drawCalls += sorted.item->command->Draw(view);
            } else if (RenderBackend::Draw(*sorted.item, view)) {
                ++_stats.drawCalls;
            }
        }
    }
    gl::LogErrors("RenderPipeline::RenderCamera");
}

}  // namespace engine
