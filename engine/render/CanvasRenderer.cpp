/*
 * Draws the UI by turning the elements of all active root canvases into one shared vertex and
 * index buffer, cut into batches by texture and mask. BeginFrame runs first in a frame: it settles
 * layouts, collects elements, places texts and builds geometry, each step reading the results of
 * the one before. Overlay canvases share one group drawn by DrawOverlays, while other canvases get
 * a group each, handed out by CollectDraws as a draw command. Both ways end in DrawGroup, which
 * first builds everything again if a font atlas has changed since. Batches hold plain texture
 * pointers, so the frame's lists of textures and fonts must outlive the drawing.
 */
#include "engine/render/CanvasRenderer.h"

#include "engine/base/log.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/FontInternal.h"
#include "engine/render/GlInternal.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextGeometry.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture2D.h"
#include "engine/render/UiCamera.h"
#include "engine/render/UiFonts.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

// Sprite pixels per canvas unit are the sprite's pixels per unit over this (a sprite of 100
// pixels per unit shows one pixel per canvas unit), as canvases of common engines count them.
constexpr float ReferencePixelsPerUnit = 100.0f;

// Positions are already in world space, so elements with different transforms can share one draw
// call. The slot belongs to the vertex because one batch may mix several textures.
struct UiVertex {
    float x, y, z;
    float u, v;
    uint8_t r, g, b, a;
    float slot;  // which of the batch's textures the vertex samples
};
// 12 bytes of position, 8 of UV, 4 of colour and 4 of slot. The attribute setup in EnsureGl uses
// this size as its stride, so a new field needs a matching attribute there.
static_assert(sizeof(UiVertex) == 28);

// The slot arrives as a float and is rounded to an int by adding 0.5 before the cut. It is passed
// on flat, since blending it between vertices would pick wrong textures; the vertices of a piece
// all carry the same slot.
constexpr const char* UiVertexShader = R"(#version 300 es
in vec3 a_Position;
in vec2 a_UV;
in vec4 a_Color;
layout(location = 3) in float a_Slot;
uniform mat4 u_MVP;
out vec2 v_UV;
out vec4 v_Color;
flat out int v_Slot;
void main() {
    v_UV = a_UV;
    v_Color = a_Color;
    v_Slot = int(a_Slot + 0.5);
    gl_Position = u_MVP * vec4(a_Position, 1.0);
}
)";

// Samplers are picked by a switch (GLSL ES 3.00 indexes sampler arrays by constants only), with
// the gradients taken outside it so that mipmapped textures sample correctly in every branch.
constexpr const char* UiFragmentShader = R"(#version 300 es
precision mediump float;
in vec2 v_UV;
in vec4 v_Color;
flat in int v_Slot;
uniform sampler2D u_Texture0;
uniform sampler2D u_Texture1;
uniform sampler2D u_Texture2;
uniform sampler2D u_Texture3;
uniform sampler2D u_Texture4;
uniform sampler2D u_Texture5;
uniform sampler2D u_Texture6;
uniform sampler2D u_Texture7;
out vec4 o_Color;
void main() {
    vec2 dx = dFdx(v_UV);
    vec2 dy = dFdy(v_UV);
    vec4 texel;
    switch (v_Slot) {
        case 0: texel = textureGrad(u_Texture0, v_UV, dx, dy); break;
        case 1: texel = textureGrad(u_Texture1, v_UV, dx, dy); break;
        case 2: texel = textureGrad(u_Texture2, v_UV, dx, dy); break;
        case 3: texel = textureGrad(u_Texture3, v_UV, dx, dy); break;
        case 4: texel = textureGrad(u_Texture4, v_UV, dx, dy); break;
        case 5: texel = textureGrad(u_Texture5, v_UV, dx, dy); break;
        case 6: texel = textureGrad(u_Texture6, v_UV, dx, dy); break;
        default: texel = textureGrad(u_Texture7, v_UV, dx, dy); break;
    }
    o_Color = texel * v_Color;
}
)";

// Clamping comes first so that colours outside 0..1 cannot wrap around in the byte; 0.5 becomes
// 128 and 1.7 becomes 255.
uint8_t Byte(float channel) {
    return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// A run of indices drawn by one call under one scissor rectangle. The run stays contiguous because
// AddPiece extends only the last batch of the group being built. Only the first textureCount
// entries of textures mean anything; there a null is a real slot, drawn white.
struct Batch {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    std::array<Texture*, CanvasRenderer::TexturesPerBatch> textures{};  // null: white
    int textureCount = 0;
    int maskStack = -1;  // the frame's mask stack the batch is clipped by; -1 none
};

// Walk settles the kind once by dynamic_cast; Build and PlaceTexts rely on it for their
// static_casts, so the two must agree.
enum class ElementKind { Image, RawImage, Text };

// One element to draw, with the keys that order it as the event system orders hits.
struct Element {
    // A plain pointer, good for the frame in which Walk found the graphic: Collect empties the
    // lists before filling them again.
    Graphic* graphic = nullptr;
    ElementKind kind = ElementKind::Image;
    float groupAlpha = 1.0f;  // the opacity groups' alpha above it
    int order = 0;
    int64_t canvasId = 0;
    int depth = 0;
    int maskStack = -1;
};

// The glyph placement of one text, kept between frames because placing is costly compared with
// checking. PlaceTexts decides whether it still holds; frame records the last frame in which the
// text was met, and entries left behind are dropped.
struct TextCache {
    uint64_t version = 0;
    Vector2 rectSize;
    std::shared_ptr<Font> font;
    std::vector<std::pair<Font*, int>> resets;  // atlas restarts of the fonts used, at placement
    text::PlacedText placed;
    uint64_t frame = 0;
};

}  // namespace

// One draw list: all screen-space canvases together, or one camera-space or world-space canvas.
struct CanvasDrawGroup final : IDrawCommand {
    // Draw receives only a view, so the group needs its way back to the shared buffers. The
    // constructor sets it for the overlay, Collect for each group it makes.
    CanvasRenderer::Impl* owner = nullptr;
    std::vector<Batch> batches;
    std::vector<Element> elements;
    // Camera-space and world-space canvases.
    int layer = 0;
    int sortingOrder = 0;
    Vector3 sortPoint;
    const Camera* camera = nullptr;  // camera-space canvases: the one camera that draws them

    int Draw(const CameraView& view) override;
};

// Everything behind the renderer: the frame's lists, the text cache that lasts between frames, and
// the GL objects. The lists are cleared rather than remade, so their memory is reused.
struct CanvasRenderer::Impl {
    FrameStats stats;
    uint64_t frame = 0;

    CanvasDrawGroup overlay;
    // A pool that only grows. The groups are held by pointer because draw items keep their
    // addresses, which must not move when the pool gets longer; only the first worldGroupsUsed
    // belong to the current frame.
    std::vector<std::unique_ptr<CanvasDrawGroup>> worldGroups;
    size_t worldGroupsUsed = 0;

    // Shared by all groups, so one upload serves the whole frame and each batch finds its part
    // through firstIndex.
    std::vector<UiVertex> vertices;
    std::vector<uint32_t> indices;
    // World corners of each mask met this frame, and the stacks of masks elements lie under.
    std::vector<std::array<Vector3, 4>> maskCorners;
    std::vector<std::vector<int>> maskStacks;
    // Keeps what the frame's batches name alive until they are drawn.
    std::vector<std::shared_ptr<Texture>> frameTextures;
    std::vector<std::shared_ptr<Font>> frameFonts;
    // The atlas versions of the fonts the geometry was built against: another text drawn later
    // in the frame (a TextRenderer) may grow or restart an atlas, and the UI then builds again.
    std::vector<std::pair<const Font*, int>> atlasVersions;
    std::unordered_map<int64_t, TextCache> texts;

    // GL side, made on the first frame with something to draw.
    GLuint program = 0;
    GLint mvpLocation = -1;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    // Remembers a failed shader build, so that it is tried and logged once and not in each frame.
    bool glFailed = false;

    ~Impl();
    void Collect();
    void Walk(GameObject& object, CanvasDrawGroup& group, int order, int64_t canvasId,
              float groupAlpha, std::vector<int>& masks, int& depth, bool isRoot);
    int InternMaskStack(const std::vector<int>& masks);
    void PlaceTexts();
    void Build(CanvasDrawGroup& group);
    void AddImage(CanvasDrawGroup& group, const Element& element, UiImage& image, Color color);
    void AddRawImage(CanvasDrawGroup& group, const Element& element, RawImage& image, Color color);
    void AddText(CanvasDrawGroup& group, const Element& element, Text& text, Color color);
    // Appends one textured piece of geometry (local positions) to the group's current batch.
    void AddPiece(CanvasDrawGroup& group, const Element& element, Texture* texture,
                  const Vector2* positions, const Vector2* uvs, size_t count,
                  const uint32_t* pieceIndices, size_t indexCount, Color color);
    // Geometry and batches of every group from the placed texts, uploaded.
    void BuildGeometry();
    void RebuildIfAtlasesMoved();
    bool EnsureGl();
    void Upload();
    int DrawGroup(const CanvasDrawGroup& group, const Matrix4x4& viewProjection, int targetWidth,
                  int targetHeight, bool depthTest);
    [[nodiscard]] bool Scissor(int maskStack, const Matrix4x4& viewProjection, int targetWidth,
                               int targetHeight, RectInt& out) const;
};

namespace {

const Logger& CanvasLog() {
    static const Logger logger("CanvasRenderer");
    return logger;
}

// Null passes, as it stands for plain white; only a texture that exists but has been destroyed is
// turned down.
bool IsTextured(const Texture* texture) {
    return texture == nullptr || !texture->IsDestroyed();
}

}  // namespace

CanvasRenderer::Impl::~Impl() {
    gl::Release(gl::ObjectType::Program, program);
    gl::Release(gl::ObjectType::VertexArray, vertexArray);
    gl::Release(gl::ObjectType::Buffer, vertexBuffer);
    gl::Release(gl::ObjectType::Buffer, indexBuffer);
}

// Gives equal lists of masks the same index, so AddPiece can tell by comparing two ints whether
// elements may share a batch. The index is good until Collect clears the stacks; -1 means
// unmasked.
int CanvasRenderer::Impl::InternMaskStack(const std::vector<int>& masks) {
    if (masks.empty()) {
        return -1;
    }
    // Consecutive elements mostly share their masks: look at the newest stacks first.
    for (size_t i = maskStacks.size(); i-- > 0;) {
        if (maskStacks[i] == masks) {
            return static_cast<int>(i);
        }
    }
    maskStacks.push_back(masks);
    return static_cast<int>(maskStacks.size()) - 1;
}

// Visits an object and its children depth first, adding each enabled graphic to the group. Order,
// alpha and masks pass down to the children, while depth is shared by reference and counts on
// through the whole canvas. The masks list is a stack: each call must leave it as it found it.
void CanvasRenderer::Impl::Walk(GameObject& object, CanvasDrawGroup& group, int order,
                                int64_t canvasId, float groupAlpha, std::vector<int>& masks,
                                int& depth, bool isRoot) {
    if (!object.ActiveInHierarchy()) {
        return;
    }
    // One look at each component: what it is decides how it takes part (casts are the cost).
    const size_t masksBefore = masks.size();
    // Several groups on one object multiply: 0.5 and 0.8 give 0.4. Under a parent alpha of 0.5
    // that becomes 0.2, unless one of them ignores parent groups, in which case it stays 0.4.
    float ownAlpha = 1.0f;
    bool ignoreParentGroups = false;
    // Marks where this object's own elements begin, so they can be given their final values, or
    // removed, once all components are seen.
    const size_t firstElement = group.elements.size();
    for (const auto& component : object.Components()) {
        Component* c = component.get();
        if (auto* graphic = dynamic_cast<Graphic*>(c)) {
            if (!graphic->IsActiveAndEnabled()) {
                continue;
            }
            Element element;
            element.graphic = graphic;
            if (dynamic_cast<UiImage*>(graphic) != nullptr) {
                element.kind = ElementKind::Image;
            } else if (dynamic_cast<Text*>(graphic) != nullptr) {
                element.kind = ElementKind::Text;
            } else if (dynamic_cast<RawImage*>(graphic) != nullptr) {
                element.kind = ElementKind::RawImage;
            } else {
                continue;  // a graphic of a kind this renderer does not know
            }
            element.order = order;
            element.canvasId = canvasId;
            // Numbers follow the walk, parents before children and earlier siblings before later
            // ones, so that later elements are drawn on top.
            element.depth = depth++;
            group.elements.push_back(element);
        } else if (dynamic_cast<RectTransform*>(c) != nullptr) {
            continue;  // on every object: settled at once
        } else if (auto* mask = dynamic_cast<RectMask*>(c)) {
            if (mask->Enabled()) {
                // The corners are taken in world space now and projected only when drawing, since
                // each view puts them elsewhere on its target. The stack holds indices into
                // maskCorners.
                maskCorners.push_back(RequireRectTransform(object).GetWorldCorners());
                masks.push_back(static_cast<int>(maskCorners.size()) - 1);
            }
        } else if (auto* canvasGroup = dynamic_cast<CanvasGroup*>(c)) {
            if (canvasGroup->Enabled()) {
                ownAlpha *= canvasGroup->Alpha();
                ignoreParentGroups = ignoreParentGroups || canvasGroup->IgnoreParentGroups();
            }
        } else if (auto* nested = dynamic_cast<Canvas*>(c); nested != nullptr && !isRoot) {
            if (!nested->Enabled()) {
                // Graphics and masks listed before the canvas on this object were already added,
                // so both lists go back to their state on entry.
                group.elements.resize(firstElement);
                masks.resize(masksBefore);
                return;  // a disabled canvas shows nothing of its subtree
            }
            if (nested->OverrideSorting()) {
                // A higher or lower order moves this subtree among the other elements of its
                // group. It does not make a new group, and canvasId remains that of the root.
                order = nested->SortingOrder();
            }
        }
    }
    // Graphics listed before a later component (a nested canvas's order, a mask, a group) on the
    // same object take what the whole object says, as the event system sees them.
    groupAlpha = ignoreParentGroups ? ownAlpha : groupAlpha * ownAlpha;
    // Interned only after the loop, so a mask also clips the graphics on its own object, wherever
    // it stands in the component list.
    const int maskStack = InternMaskStack(masks);
    for (size_t i = firstElement; i < group.elements.size(); ++i) {
        group.elements[i].order = order;
        group.elements[i].groupAlpha = groupAlpha;
        group.elements[i].maskStack = maskStack;
    }
    const Transform& t = object.GetTransform();
    for (int i = 0; i < t.ChildCount(); ++i) {
        Walk(t.GetChild(i)->GetGameObject(), group, order, canvasId, groupAlpha, masks, depth,
             false);
    }
    // Takes this object's masks off again; otherwise they would clip its later siblings too.
    masks.resize(masksBefore);
}

// Rebuilds the frame's element lists: one group for all overlay canvases, one from the pool for
// each other root canvas. The mask tables start empty, so the indices held by elements of the last
// frame are void from here on.
void CanvasRenderer::Impl::Collect() {
    overlay.elements.clear();
    overlay.batches.clear();
    worldGroupsUsed = 0;
    maskCorners.clear();
    maskStacks.clear();
    const std::vector<Canvas*> canvases = Canvas::ActiveCanvases();  // copy: stable while walking
    for (Canvas* canvas : canvases) {
        // Nested canvases are skipped here because Walk reaches them from their root; taking them
        // twice would draw them twice.
        if (!canvas->IsRootCanvas() || !canvas->GetGameObject().ActiveInHierarchy()) {
            continue;
        }
        // Screen and camera-space canvases follow the screen and their camera.
        (void)canvas->GetRectTransform().GetRect();
        ++stats.canvases;
        CanvasDrawGroup* group = &overlay;
        if (!canvas->IsOverlay()) {
            // The pool grows only when a frame needs more groups than any before it; otherwise an
            // old group is cleared and filled again.
            if (worldGroupsUsed == worldGroups.size()) {
                worldGroups.push_back(std::make_unique<CanvasDrawGroup>());
                worldGroups.back()->owner = this;
            }
            group = worldGroups[worldGroupsUsed++].get();
            group->elements.clear();
            group->batches.clear();
            group->layer = canvas->GetGameObject().Layer();
            group->sortingOrder = canvas->SortingOrder();
            group->sortPoint = canvas->GetTransform().Position();
            group->camera = nullptr;
            if (canvas->GetRenderMode() == RenderMode::ScreenSpaceCamera) {
                // Only an adapter of this type can name an engine Camera. A missing camera or
                // another kind of adapter leaves null.
                const auto* adapter =
                    dynamic_cast<const CameraUiAdapter*>(canvas->WorldCamera().get());
                group->camera = adapter != nullptr ? adapter->GetCamera() : nullptr;
                if (group->camera == nullptr) {
                    --stats.canvases;  // a camera of another kind draws nothing here
                    // Gives the group back to the pool, so the next canvas takes it instead of
                    // leaving an empty one among those in use.
                    --worldGroupsUsed;
                    continue;
                }
            }
        }
        std::vector<int> masks;
        // Depth starts over with each root canvas, so it compares only within one; across canvases
        // the id decides first.
        int depth = 0;
        Walk(canvas->GetGameObject(), *group, canvas->SortingOrder(), canvas->GetInstanceID(), 1.0f,
             masks, depth, true);
    }
    // Drawn back to front: the reverse of the order hits are taken in.
    auto backToFront = [](const Element& a, const Element& b) {
        // The sorting order decides first, then the canvas, then the place in the walk. An element
        // of order 1 is drawn after, and so above, all of order 0, whichever canvas it came from.
        if (a.order != b.order) {
            return a.order < b.order;
        }
        if (a.canvasId != b.canvasId) {
            return a.canvasId < b.canvasId;
        }
        return a.depth < b.depth;
    };
    // The overlay list mixes several canvases, so the walk's order is not enough. The other groups
    // hold one canvas each, but a nested canvas with its own order can still move elements there.
    std::stable_sort(overlay.elements.begin(), overlay.elements.end(), backToFront);
    for (size_t i = 0; i < worldGroupsUsed; ++i) {
        auto& elements = worldGroups[i]->elements;
        std::stable_sort(elements.begin(), elements.end(), backToFront);
    }
}

// Brings the cached glyph placement of each text up to date, placing again only what changed. It
// may run more than once in a frame, as RebuildIfAtlasesMoved calls it too; the frame stamp stays
// the same then, so no live entry is lost.
void CanvasRenderer::Impl::PlaceTexts() {
    std::vector<CanvasDrawGroup*> groups{&overlay};
    for (size_t i = 0; i < worldGroupsUsed; ++i) {
        groups.push_back(worldGroups[i].get());
    }
    // Placing a text may fill an atlas, which starts over and drops glyphs placed before: then
    // every text is placed again (at most once more; the atlas then holds this frame's glyphs).
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool restarted = false;
        for (CanvasDrawGroup* group : groups) {
            for (const Element& element : group->elements) {
                if (element.kind != ElementKind::Text) {
                    continue;
                }
                auto* text = static_cast<Text*>(element.graphic);
                // An empty text gets no stamp, so an entry left from earlier is erased at the end
                // and AddText finds nothing to draw. The same goes for a text without a font.
                if (text->GetText().empty()) {
                    continue;
                }
                std::shared_ptr<Font> font = UiFonts::FontFor(*text);
                if (!font) {
                    continue;
                }
                const Rect rect = text->GetRectTransform().GetRect();
                // A text met for the first time gets a blank entry here. Its font is null, which
                // cannot equal the font just found, so it is always placed.
                TextCache& cache = texts[text->GetInstanceID()];
                // Stamped before the validity check, because an entry that is still good must
                // survive the clean-up as well.
                cache.frame = frame;
                bool valid = cache.font == font && cache.version == text->Version() &&
                             cache.rectSize == rect.Size();
                for (const auto& [used, resets] : cache.resets) {
                    // Once an atlas has started over, the stored glyph rectangles point at places
                    // that may hold other glyphs, so a changed count voids the placement.
                    valid = valid && used->GetImpl().resets == resets;
                }
                if (valid) {
                    continue;
                }
                text::Placement placement;
                placement.box = rect;
                placement.fontSize = static_cast<float>(text->FontSize());
                const auto anchor = static_cast<int>(text->Alignment());
                // The alignment counts through three columns in three rows. Value 5 gives column
                // 2, so alignX is 1.0, and row 1, the middle of the vertical choices; this rests
                // on the order of the enum values.
                placement.alignX = static_cast<float>(anchor % 3) * 0.5f;
                placement.alignY = static_cast<text::VerticalAlign>(anchor / 3);
                placement.lineSpacing = text->LineSpacing();
                placement.wrapWidth =
                    text->HorizontalOverflow() == HorizontalWrapMode::Wrap ? rect.width : 0.0f;
                placement.truncate = text->VerticalOverflow() == VerticalWrapMode::Truncate;
                // The counts are noted for the whole font chain beforehand, since any fallback
                // font may supply a glyph and start its atlas over during the placing.
                std::vector<std::pair<Font*, int>> before;
                for (Font* f : text::FontChain(*font)) {
                    before.emplace_back(f, f->GetImpl().resets);
                }
                cache.placed = text::PlaceText(text->GetText(), *font, placement);
                cache.font = font;
                cache.version = text->Version();
                cache.rectSize = rect.Size();
                cache.resets.clear();
                for (const auto& [f, resets] : before) {
                    restarted = restarted || f->GetImpl().resets != resets;
                    // Only fonts that really gave a glyph are remembered, with their count after
                    // placing. A restart in an unused fallback font then leaves this text valid.
                    const bool used =
                        std::any_of(cache.placed.quads.begin(), cache.placed.quads.end(),
                                    [f = f](const text::GlyphQuad& q) { return q.font == f; });
                    if (used) {
                        cache.resets.emplace_back(f, f->GetImpl().resets);
                    }
                }
            }
        }
        // No atlas started over, so the placements made in this pass all hold. Otherwise the
        // second pass keeps the texts placed since the restart and redoes those whose counts no
        // longer match.
        if (!restarted) {
            break;
        }
    }
    // Texts gone since the last frame.
    for (auto it = texts.begin(); it != texts.end();) {
        // Erasing returns the next entry, so the loop must not advance by itself in that case.
        it = it->second.frame == frame ? std::next(it) : texts.erase(it);
    }
}

// Joins the piece to the group's last batch if mask and textures allow, else opens a new one.
// Earlier batches are never used, even with a matching texture, as that would draw the piece
// beneath elements it should cover. Positions are local to the element; the piece's indices count
// from its own first vertex.
void CanvasRenderer::Impl::AddPiece(CanvasDrawGroup& group, const Element& element,
                                    Texture* texture, const Vector2* positions, const Vector2* uvs,
                                    size_t count, const uint32_t* pieceIndices, size_t indexCount,
                                    Color color) {
    Batch* batch = group.batches.empty() ? nullptr : &group.batches.back();
    int slot = -1;
    // The scissor rectangle is set per draw call, so a batch cannot hold elements under different
    // mask stacks.
    if (batch != nullptr && batch->maskStack == element.maskStack) {
        for (int i = 0; i < batch->textureCount; ++i) {
            // Pieces with textures A, B, A under one mask use slots 0, 1, 0 of a single batch.
            // Null is compared like any other pointer, so untextured pieces share one slot.
            if (batch->textures[static_cast<size_t>(i)] == texture) {
                slot = i;
                break;
            }
        }
        if (slot < 0 && batch->textureCount < CanvasRenderer::TexturesPerBatch) {
            slot = batch->textureCount++;
            batch->textures[static_cast<size_t>(slot)] = texture;
        }
    }
    // Reached when there is no batch yet, the masks differ, or all texture slots are taken. The
    // new run begins at the present end of the shared index list.
    if (slot < 0) {
        Batch fresh;
        fresh.firstIndex = static_cast<uint32_t>(indices.size());
        fresh.maskStack = element.maskStack;
        fresh.textures[0] = texture;
        fresh.textureCount = 1;
        group.batches.push_back(fresh);
        // Adding to the vector may move its elements, so the pointer is taken afresh.
        batch = &group.batches.back();
        slot = 0;
    }
    const Matrix4x4& toWorld = element.graphic->GetTransform().LocalToWorldMatrix();
    // Turns the piece's own numbering into that of the shared buffer: after 100 vertices, the
    // indices 0, 1, 2 become 100, 101, 102.
    const auto base = static_cast<uint32_t>(vertices.size());
    const uint8_t r = Byte(color.r);
    const uint8_t g = Byte(color.g);
    const uint8_t b = Byte(color.b);
    const uint8_t a = Byte(color.a);
    for (size_t i = 0; i < count; ++i) {
        const Vector3 world = toWorld.MultiplyPoint3x4({positions[i].x, positions[i].y, 0.0f});
        vertices.push_back(
            {world.x, world.y, world.z, uvs[i].x, uvs[i].y, r, g, b, a, static_cast<float>(slot)});
    }
    for (size_t i = 0; i < indexCount; ++i) {
        indices.push_back(base + pieceIndices[i]);
    }
    batch->indexCount += static_cast<uint32_t>(indexCount);
}

namespace {

// Two triangles sharing the diagonal from corner 0 to corner 2, for corners in the order
// QuadCorners writes them.
constexpr uint32_t QuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Goes round from the minimum corner. Positions and UVs both come through here, which is what
// keeps each corner of the picture on the matching corner of the rectangle.
void QuadCorners(const Rect& r, Vector2* out) {
    out[0] = {r.XMin(), r.YMin()};
    out[1] = {r.XMax(), r.YMin()};
    out[2] = {r.XMax(), r.YMax()};
    out[3] = {r.XMin(), r.YMax()};
}

// The part of `r` a picture of `aspect` (width / height) fills when it keeps its shape, placed
// about the pivot as far as the free space allows.
Rect KeepAspect(const Rect& r, float aspect, Vector2 pivot) {
    // Written as a negation so that a NaN aspect, as 0 / 0 gives, is caught along with zero and
    // negative ones.
    if (!(aspect > 0.0f) || r.width <= 0.0f || r.height <= 0.0f) {
        return r;
    }
    Rect fitted = r;
    // The rectangle is too wide for the picture: 200 x 100 with aspect 1 becomes 100 wide, and a
    // pivot of 0.5 moves it 50 to the right. A pivot of 0 keeps it at the left edge.
    if (r.width / r.height > aspect) {
        fitted.width = r.height * aspect;
        fitted.x += (r.width - fitted.width) * pivot.x;
    } else {
        fitted.height = r.width / aspect;
        fitted.y += (r.height - fitted.height) * pivot.y;
    }
    return fitted;
}

}  // namespace

// Adds an image as a nine-part grid, a filled polygon or a plain quad. Without a sprite the
// texture stays null and the shape shows in the plain colour. The positions are local to the
// image's rectangle, and AddPiece takes them to world space.
void CanvasRenderer::Impl::AddImage(CanvasDrawGroup& group, const Element& element, UiImage& image,
                                    Color color) {
    RectTransform& rectTransform = image.GetRectTransform();
    Rect area = rectTransform.GetRect();
    const std::shared_ptr<Sprite>& sprite = image.GetSprite();
    Texture* texture = nullptr;
    Rect uvRect(0.0f, 0.0f, 1.0f, 1.0f);
    if (sprite) {
        const std::shared_ptr<Texture2D>& spriteTexture = sprite->GetTexture();
        if (!IsTextured(spriteTexture.get())) {
            return;
        }
        texture = spriteTexture.get();
        // The batch will hold only a plain pointer, so this copy keeps the texture alive if the
        // sprite is replaced before drawing.
        frameTextures.push_back(spriteTexture);
        const Rect px = sprite->GetRect();
        const auto tw = static_cast<float>(spriteTexture->Width());
        const auto th = static_cast<float>(spriteTexture->Height());
        // The sprite's pixels as a share of its texture: 64 pixels starting at 128 in a width of
        // 256 give UVs from 0.5 to 0.75.
        uvRect = Rect(px.x / tw, px.y / th, px.width / tw, px.height / th);
        if (image.PreserveAspect() && image.Type() != ImageType::Sliced) {
            area = KeepAspect(area, px.width / px.height, rectTransform.Pivot());
        }
    }

    // A sliced image without a sprite or without borders falls through to the plain quad at the
    // end, which would look the same as a grid with only a middle.
    if (image.Type() == ImageType::Sliced && sprite && sprite->Border() != Vector4()) {
        // Nine quads: the border strips keep their size (shrunk together when the rectangle is
        // smaller than they are), the middle stretches.
        const Vector4 border = sprite->Border();
        // At 200 pixels per unit the factor is 0.5, so a border of 20 pixels takes up 10 canvas
        // units.
        const float toUnits = ReferencePixelsPerUnit / sprite->PixelsPerUnit();
        float left = border.x * toUnits;
        float bottom = border.y * toUnits;
        float right = border.z * toUnits;
        float top = border.w * toUnits;
        // Borders of 30 and 10 in a width of 20 shrink by 0.5 to 15 and 5, which keeps their ratio
        // and stops the strips from overlapping. The second test avoids dividing by zero.
        if (left + right > area.width && left + right > 0.0f) {
            const float shrink = area.width / (left + right);
            left *= shrink;
            right *= shrink;
        }
        if (bottom + top > area.height && bottom + top > 0.0f) {
            const float shrink = area.height / (bottom + top);
            bottom *= shrink;
            top *= shrink;
        }
        const Rect px = sprite->GetRect();
        const float xs[4] = {area.XMin(), area.XMin() + left, area.XMax() - right, area.XMax()};
        const float ys[4] = {area.YMin(), area.YMin() + bottom, area.YMax() - top, area.YMax()};
        // The UV cuts use the border in sprite pixels, not the shrunken size, so a squeezed border
        // still shows its whole picture.
        const float us[4] = {uvRect.XMin(), uvRect.XMin() + uvRect.width * border.x / px.width,
                             uvRect.XMax() - uvRect.width * border.z / px.width, uvRect.XMax()};
        const float vs[4] = {uvRect.YMin(), uvRect.YMin() + uvRect.height * border.y / px.height,
                             uvRect.YMax() - uvRect.height * border.w / px.height, uvRect.YMax()};
        // The cells share a grid of 4 x 4 points, stored row by row from the bottom, so point (i,
        // j) is at j * 4 + i.
        Vector2 positions[16];
        Vector2 uvs[16];
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                positions[j * 4 + i] = {xs[i], ys[j]};
                uvs[j * 4 + i] = {us[i], vs[j]};
            }
        }
        // Room for nine cells of two triangles with three corners each.
        uint32_t quads[54];
        size_t indexCount = 0;
        for (uint32_t j = 0; j < 3; ++j) {
            for (uint32_t i = 0; i < 3; ++i) {
                // A cell without area is left out, as with a border of zero on one side, or the
                // middle once the borders fill the rectangle.
                if (xs[i + 1] - xs[i] <= 0.0f || ys[j + 1] - ys[j] <= 0.0f) {
                    continue;
                }
                const uint32_t a = j * 4 + i;
                // From the lower left point a, a + 1 lies to the right, a + 4 above and a + 5
                // across. The middle cell has a = 5 and uses 5, 6, 10 and 5, 10, 9.
                for (uint32_t corner : {a, a + 1, a + 5, a, a + 5, a + 4}) {
                    quads[indexCount++] = corner;
                }
            }
        }
        AddPiece(group, element, texture, positions, uvs, 16, quads, indexCount, color);
        return;
    }

    if (image.Type() == ImageType::Filled) {
        const std::vector<Vector2> polygon = image.FilledPolygon(area);
        // Fewer than three points enclose no area, so nothing is drawn.
        if (polygon.size() < 3) {
            return;
        }
        std::vector<Vector2> uvs;
        uvs.reserve(polygon.size());
        for (const Vector2& p : polygon) {
            // UVs follow from where a point lies in the full area, so a partly filled image is cut
            // off rather than squeezed. A flat area gives 0 instead of a division by zero.
            const float s = area.width > 0.0f ? (p.x - area.x) / area.width : 0.0f;
            const float t = area.height > 0.0f ? (p.y - area.y) / area.height : 0.0f;
            uvs.emplace_back(uvRect.x + s * uvRect.width, uvRect.y + t * uvRect.height);
        }
        std::vector<uint32_t> fan;
        // Five points give the triangles 0 1 2, 0 2 3 and 0 3 4. A fan covers the polygon
        // correctly only if the whole of it can be seen from its first point.
        for (uint32_t i = 1; i + 1 < polygon.size(); ++i) {
            fan.insert(fan.end(), {0, i, i + 1});
        }
        AddPiece(group, element, texture, polygon.data(), uvs.data(), polygon.size(), fan.data(),
                 fan.size(), color);
        return;
    }

    Vector2 positions[4];
    Vector2 uvs[4];
    QuadCorners(area, positions);
    QuadCorners(uvRect, uvs);
    AddPiece(group, element, texture, positions, uvs, 4, QuadIndices, 6, color);
}

// Shows a whole texture or the part chosen by the UV rectangle, which is passed on unclamped. With
// no texture set the quad is drawn white times the colour.
void CanvasRenderer::Impl::AddRawImage(CanvasDrawGroup& group, const Element& element,
                                       RawImage& image, Color color) {
    const std::shared_ptr<Texture>& texture = image.GetTexture();
    if (!IsTextured(texture.get())) {
        return;
    }
    if (texture) {
        frameTextures.push_back(texture);
    }
    Vector2 positions[4];
    Vector2 uvs[4];
    QuadCorners(image.GetRectTransform().GetRect(), positions);
    QuadCorners(image.UvRect(), uvs);
    AddPiece(group, element, texture.get(), positions, uvs, 4, QuadIndices, 6, color);
}

// Turns the glyphs placed by PlaceTexts into quads, one piece per glyph. It never places text
// itself: an entry that is absent or from another frame means the text was passed over there, and
// nothing is drawn.
void CanvasRenderer::Impl::AddText(CanvasDrawGroup& group, const Element& element, Text& text,
                                   Color color) {
    const auto it = texts.find(text.GetInstanceID());
    if (it == texts.end() || it->second.frame != frame) {
        return;
    }
    const TextCache& cache = it->second;
    frameFonts.push_back(cache.font);
    for (const text::GlyphQuad& quad : cache.placed.quads) {
        const bool known =
            std::any_of(atlasVersions.begin(), atlasVersions.end(),
                        [&quad](const auto& entry) { return entry.first == quad.font; });
        if (!known) {
            // Each font is noted once, with the version its UVs belong to. RebuildIfAtlasesMoved
            // compares against these, so a font left out here would go unnoticed when its atlas
            // changes.
            atlasVersions.emplace_back(quad.font, quad.font->AtlasVersion());
        }
        Texture* atlas = quad.font->AtlasTexture().get();
        if (atlas == nullptr) {
            continue;
        }
        Vector2 positions[4];
        Vector2 uvs[4];
        QuadCorners(quad.rect, positions);
        QuadCorners(text::AtlasUv(*quad.font, quad.atlasRect), uvs);
        // Colour glyphs keep their own colours; only the text's alpha applies to them.
        AddPiece(group, element, atlas, positions, uvs, 4, QuadIndices, 6,
                 quad.color ? Color(1, 1, 1, color.a) : color);
    }
}

// Appends the geometry of a group's elements in their sorted order, which becomes the drawing
// order. The caller has emptied the group's batches beforehand.
void CanvasRenderer::Impl::Build(CanvasDrawGroup& group) {
    for (const Element& element : group.elements) {
        const Color own = element.graphic->GetColor();
        // The groups' alpha scales the element's own: 0.8 under a group of 0.5 gives 0.4. It is
        // baked into the vertices, so a fade costs no extra batch.
        const Color color = own.WithAlpha(own.a * element.groupAlpha);
        if (color.a <= 0.0f) {
            continue;  // faded out: nothing to see
        }
        const size_t indicesBefore = indices.size();
        switch (element.kind) {
            case ElementKind::Image:
                AddImage(group, element, *static_cast<UiImage*>(element.graphic), color);
                break;
            case ElementKind::RawImage:
                AddRawImage(group, element, *static_cast<RawImage*>(element.graphic), color);
                break;
            case ElementKind::Text:
                AddText(group, element, *static_cast<Text*>(element.graphic), color);
                break;
        }
        // Only elements that gave triangles count; a text without glyphs or an image with a
        // destroyed texture does not.
        if (indices.size() != indicesBefore) {
            ++stats.elements;
        }
    }
    stats.batches += static_cast<int>(group.batches.size());
}

// Makes the shader, buffers and vertex layout on first need and tells whether they are ready. A
// program other than 0 marks success, so later calls return at once.
bool CanvasRenderer::Impl::EnsureGl() {
    if (program != 0) {
        return true;
    }
    if (glFailed) {
        return false;
    }
    try {
        program = gl::BuildProgram("UI/Default", UiVertexShader, UiFragmentShader);
    } catch (const std::exception& error) {
        glFailed = true;
        CanvasLog().Error("the UI shader cannot be built, the UI is not drawn: {}", error.what());
        return false;
    }
    mvpLocation = glGetUniformLocation(program, "u_MVP");
    // Sampler uniforms are set on the program in use, so it has to be current first. They stay
    // with the program, so tying sampler n to unit n once is enough.
    glUseProgram(program);
    for (int unit = 0; unit < CanvasRenderer::TexturesPerBatch; ++unit) {
        const std::string name = "u_Texture" + std::to_string(unit);
        glUniform1i(glGetUniformLocation(program, name.c_str()), unit);
    }
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &indexBuffer);
    glBindVertexArray(vertexArray);
    // Each attribute pointer remembers the array buffer bound at the time of the call, so the
    // vertex buffer must be bound before them.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    constexpr auto Stride = static_cast<GLsizei>(sizeof(UiVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, Stride,
                          reinterpret_cast<const void*>(offsetof(UiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, Stride,
                          reinterpret_cast<const void*>(offsetof(UiVertex, u)));
    glEnableVertexAttribArray(2);
    // Normalised, so that bytes of 0..255 reach the shader as 0..1 and multiply the texel
    // directly.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, Stride,
                          reinterpret_cast<const void*>(offsetof(UiVertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, Stride,
                          reinterpret_cast<const void*>(offsetof(UiVertex, slot)));
    // The index buffer binding is part of the vertex array's state, so it is made while the array
    // is still bound; drawing then needs to bind only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBindVertexArray(0);
    // The calls above changed GL state directly, so what the backend remembers of it no longer
    // holds.
    RenderBackend::ResetStateCache();
    gl::LogErrors("CanvasRenderer setup");
    return true;
}

// Sends the whole frame's geometry at once, replacing the buffers' former contents. With no
// indices it returns before EnsureGl, so a scene without UI never builds the shader.
void CanvasRenderer::Impl::Upload() {
    if (indices.empty() || !EnsureGl()) {
        return;
    }
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(UiVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STREAM_DRAW);
    glBindVertexArray(0);
}

// Projects the masks of a stack to pixels and intersects them into one rectangle. False means that
// nothing can show, and out is then left untouched. The stack index must not be -1; DrawGroup
// checks that first.
bool CanvasRenderer::Impl::Scissor(int maskStack, const Matrix4x4& viewProjection, int targetWidth,
                                   int targetHeight, RectInt& out) const {
    // Starting from the whole target keeps the rectangle within it, even where a mask reaches past
    // the edge.
    float minX = 0.0f;
    float minY = 0.0f;
    auto maxX = static_cast<float>(targetWidth);
    auto maxY = static_cast<float>(targetHeight);
    for (int mask : maskStacks[static_cast<size_t>(maskStack)]) {
        float lowX = std::numeric_limits<float>::infinity();
        float lowY = lowX;
        float highX = -lowX;
        float highY = -lowX;
        // The box around all four corners is used, so a mask turned on the screen clips to its
        // upright bounding box and not to its slanted edges.
        for (const Vector3& corner : maskCorners[static_cast<size_t>(mask)]) {
            const Vector4 clip = viewProjection * Vector4(corner, 1.0f);
            if (clip.w <= 1e-6f) {
                return false;  // a mask reaching behind the camera: clip everything under it
            }
            // From -1..1 to pixels: -0.5 on a target 800 wide becomes 0.25 of it, pixel 200.
            const float x = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(targetWidth);
            const float y = (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(targetHeight);
            lowX = std::min(lowX, x);
            lowY = std::min(lowY, y);
            highX = std::max(highX, x);
            highY = std::max(highY, y);
        }
        minX = std::max(minX, lowX);
        minY = std::max(minY, lowY);
        maxX = std::min(maxX, highX);
        maxY = std::min(maxY, highY);
    }
    // Pixels whose centres lie inside, as the rasteriser covers them.
    const auto x0 = static_cast<int>(std::lround(minX));
    // An edge at 10.4 rounds to 10, as the centre of pixel 10 at 10.5 lies inside; an edge at 10.6
    // rounds to 11 and leaves that pixel out.
    const auto y0 = static_cast<int>(std::lround(minY));
    const auto x1 = static_cast<int>(std::lround(maxX));
    const auto y1 = static_cast<int>(std::lround(maxY));
    // Masks that do not overlap cross their edges over, so a width or height of zero or less means
    // nothing is left.
    if (x1 <= x0 || y1 <= y0) {
        return false;
    }
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// Rebuilds vertices, batches and the lists that keep textures alive from the collected elements,
// then uploads. It can run several times in a frame, so it resets the counts it adds to but leaves
// those for canvases and draw calls alone.
void CanvasRenderer::Impl::BuildGeometry() {
    vertices.clear();
    indices.clear();
    frameTextures.clear();
    frameFonts.clear();
    atlasVersions.clear();
    stats.elements = 0;
    stats.batches = 0;
    // The atlases are uploaded before any Build, which then reads their textures and versions.
    for (auto& [id, cache] : texts) {
        for (const auto& [font, resets] : cache.resets) {
            font->GetImpl().UploadAtlas();
        }
    }
    overlay.batches.clear();
    Build(overlay);
    for (size_t i = 0; i < worldGroupsUsed; ++i) {
        worldGroups[i]->batches.clear();
        Build(*worldGroups[i]);
    }
    Upload();
}

// Compares each font used by the geometry with the version noted for it, and places and builds
// everything again on a difference. All groups are redone because they share one buffer; elements
// and groups stay, so draw commands already handed out remain good.
void CanvasRenderer::Impl::RebuildIfAtlasesMoved() {
    const bool moved = std::any_of(atlasVersions.begin(), atlasVersions.end(), [](const auto& e) {
        return e.first->AtlasVersion() != e.second;
    });
    if (moved) {
        // Still within the Render phase: the walked elements are the frame's.
        PlaceTexts();
        // This also notes the new versions, so the next call finds nothing moved and the work is
        // not repeated for each group.
        BuildGeometry();
    }
}

// Draws the batches of one group in order with the given matrix and returns the number of draw
// calls. Canvases in the scene are tested against its depth; overlays are not.
int CanvasRenderer::Impl::DrawGroup(const CanvasDrawGroup& group, const Matrix4x4& viewProjection,
                                    int targetWidth, int targetHeight, bool depthTest) {
    // Has to come before the batches are read, since a rebuild replaces those of this very group.
    RebuildIfAtlasesMoved();
    // The program is still 0 if its shader could not be built; the UI is then left out and the
    // rest of the frame goes on.
    if (group.batches.empty() || program == 0) {
        return 0;
    }
    glUseProgram(program);
    glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, viewProjection.m);
    glBindVertexArray(vertexArray);
    glEnable(GL_BLEND);
    // Straight alpha for colour; coverage accumulates in the target's alpha (as the scene's).
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (depthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // UI elements blend and often lie in one plane, so the drawing order alone must decide what is
    // on top. Writing depth would let them hide one another.
    glDepthMask(GL_FALSE);
    int calls = 0;
    bool scissoring = false;
    for (const Batch& batch : group.batches) {
        if (batch.indexCount == 0) {
            continue;
        }
        if (batch.maskStack >= 0) {
            RectInt scissor;
            // Worked out anew for each view, as the masks' corners are kept in world space.
            if (!Scissor(batch.maskStack, viewProjection, targetWidth, targetHeight, scissor)) {
                continue;  // wholly masked
            }
            if (!scissoring) {
                glEnable(GL_SCISSOR_TEST);
                scissoring = true;
            }
            glScissor(scissor.x, scissor.y, scissor.width, scissor.height);
        } else if (scissoring) {
            // An unmasked batch after a masked one must not inherit its rectangle.
            glDisable(GL_SCISSOR_TEST);
            scissoring = false;
        }
        // Highest unit first: a texture's first upload binds it to unit 0, which is bound last.
        for (int unit = batch.textureCount - 1; unit >= 0; --unit) {
            Texture* texture = batch.textures[static_cast<size_t>(unit)];
            // A null texture, or one that cannot be bound, is replaced by white, so no slot in use
            // samples what an earlier draw left on that unit.
            if (texture == nullptr || !RenderBackend::BindTexture(*texture, unit)) {
                RenderBackend::BindWhiteTexture(unit);
            }
        }
        // The last argument is an offset in bytes into the index buffer: a firstIndex of 6 becomes
        // 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(batch.firstIndex) *
                                                     sizeof(uint32_t)));
        ++calls;
    }
    // Left on, the scissor test would clip whatever is drawn or cleared next.
    if (scissoring) {
        glDisable(GL_SCISSOR_TEST);
    }
    glBindVertexArray(0);
    // Program, blending, depth and the vertex array were set past the backend, so its memory of
    // them must be dropped before others draw.
    RenderBackend::ResetStateCache();
    gl::LogErrors("CanvasRenderer::Draw");
    // Summed over all calls, so a canvas seen by two cameras counts twice.
    stats.drawCalls += calls;
    return calls;
}

// Reached through the draw list for canvases in the scene, hence the depth test; the overlay goes
// straight to DrawGroup.
int CanvasDrawGroup::Draw(const CameraView& view) {
    return owner->DrawGroup(*this, view.viewProjection, view.targetWidth, view.targetHeight, true);
}

// The overlay group is part of Impl and not of the pool, so its owner is set here. Text measuring
// is installed now, before the first BeginFrame updates layouts.
CanvasRenderer::CanvasRenderer() : _impl(std::make_unique<Impl>()) {
    _impl->overlay.owner = _impl.get();
    UiFonts::InstallTextMeasure();
}

// Defined here because destroying the unique_ptr needs the full Impl type.
CanvasRenderer::~CanvasRenderer() = default;

void CanvasRenderer::BeginFrame() {
    Impl& impl = *_impl;
    // Counted up before any text is stamped. The first frame is therefore 1, and a blank cache
    // entry, stamped 0, never passes for a current one.
    ++impl.frame;
    impl.stats = FrameStats();
    // Layouts come first because the walk and the text placing read the rectangles they set.
    LayoutController::UpdateLayouts();
    impl.Collect();
    impl.PlaceTexts();
    impl.BuildGeometry();
}

// Offers the canvases that are not overlays to one view's draw list, where they are sorted among
// the scene's other items. The items point into the pool, whose groups are filled anew by the next
// BeginFrame.
void CanvasRenderer::CollectDraws(const CameraView& view, DrawList& out) {
    Impl& impl = *_impl;
    // A view without a camera has no mask of its own and takes all layers.
    const int mask = view.camera != nullptr ? view.camera->CullingMask() : ~0;
    for (size_t i = 0; i < impl.worldGroupsUsed; ++i) {
        CanvasDrawGroup& group = *impl.worldGroups[i];
        // The layer is a bit number: layer 5 tests bit 32 of the mask. It is the root canvas's
        // layer that counts for all its elements.
        if (group.batches.empty() || (mask & (1 << group.layer)) == 0) {
            continue;
        }
        // A camera-space canvas is placed for one camera and would be out of place in another's
        // view; a world-space one has null here and shows in all.
        if (group.camera != nullptr && group.camera != view.camera) {
            continue;
        }
        DrawItem item;
        item.command = &group;
        item.sortingOrder = group.sortingOrder;
        item.sortPoint = group.sortPoint;
        out.Add(item);
    }
}

int CanvasRenderer::DrawOverlays(int screenWidth, int screenHeight, bool screenDrawn) {
    Impl& impl = *_impl;
    // Done before the test for batches, because text drawn since BeginFrame may have moved an
    // atlas and the rebuild replaces the overlay's batches.
    impl.RebuildIfAtlasesMoved();
    if (impl.overlay.batches.empty()) {
        return 0;
    }
    // If no camera drew to the screen, it still holds old contents, so it is cleared to black
    // first. Without any overlay the function has already returned and the screen is left as it
    // was.
    if (!screenDrawn) {
        RenderBackend::Clear(true, true, Color::Black());
    }
    // One world unit is one pixel, with the origin at the bottom left. The wide depth range keeps
    // elements with a z offset from being clipped away.
    const Matrix4x4 projection =
        Matrix4x4::Ortho(0.0f, static_cast<float>(screenWidth), 0.0f,
                         static_cast<float>(screenHeight), -100000.0f, 100000.0f);
    return impl.DrawGroup(impl.overlay, projection, screenWidth, screenHeight, false);
}

// Refers to the running counts: draw calls keep rising until the frame is drawn, and the next
// BeginFrame sets all of them back.
const CanvasRenderer::FrameStats& CanvasRenderer::LastFrameStats() const {
    return _impl->stats;
}

}  // namespace engine
