/*
 * These tests check how a UI rectangle is derived from its anchors, pivot, position and size, and
 * how it maps to canvas units and screen pixels. Each test sets layout values on the fixture's
 * 1000 x 2000 canvas, or on a world-space one, and compares the resulting rectangles with numbers
 * worked out by hand. The y axis points up, so larger y values lie nearer the top of the screen.
 * Rectangles are read straight after a setter, with no frame run in between.
 */
#include "UiTestSupport.h"

#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

using testing::PinholeCamera;
using testing::UiTest;

// The tolerance of 1e-3 absorbs float rounding in the chain of transforms. The label tells which
// rectangle failed, since one test may compare several.
void ExpectRect(const Rect& actual, const Rect& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

TEST_F(UiTest, ScreenCanvasCoversTheScreenAtItsScale) {
    canvas->SetScaleFactor(2.0f);
    RectTransform& root = canvas->GetRectTransform();
    // At scale 2 the 1000 x 2000 pixels make 500 x 1000 canvas units. GetRect measures from the
    // pivot, here the centre, hence the negative corner. GetCanvasRect measures from the canvas's
    // lower-left corner.
    ExpectRect(root.GetRect(), Rect(-250, -500, 500, 1000), "canvas units");
    ExpectRect(root.GetScreenRect(), Rect(0, 0, 1000, 2000), "screen pixels");
    ExpectRect(root.GetCanvasRect(), Rect(0, 0, 500, 1000), "canvas rectangle");
}

TEST_F(UiTest, ReferenceResolutionScalesBetweenWidthAndHeight) {
    canvas->SetReferenceResolution({500, 500}, 0.0f);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 2.0f);  // width 1000 / 500
    canvas->SetReferenceResolution({500, 500}, 1.0f);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 4.0f);  // height 2000 / 500
    // The blend is done on the logarithm of the two scales: sqrt(2 x 4) = 2.828, where a plain
    // average would give 3.
    canvas->SetReferenceResolution({500, 500}, 0.5f);
    EXPECT_NEAR(canvas->ScaleFactor(), 2.8284271f, 1e-5);  // geometric mean
}

// One set of layout inputs and the rectangle it must produce. The size is the anchors' span of the
// parent plus sizeDelta, and the pivot lies at anchoredPosition from the matching point between
// the anchors. For the top-right case the anchor is (500, 500), the pivot moves to (490, 490), and
// taking off the full 50 x 40 gives the corner (440, 450).
struct LayoutCase {
    const char* name;
    Vector2 anchorMin;
    Vector2 anchorMax;
    Vector2 pivot;
    Vector2 anchoredPosition;
    Vector2 sizeDelta;
    Rect canvasRect;  // expected, in a 400 x 200 parent placed at (100, 300) on the canvas
};

TEST_F(UiTest, AnchorsPivotAndOffsetsPlaceTheRectangle) {
    const LayoutCase cases[] = {
        {"stretched with a 10 inset",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -20},
         Rect(110, 310, 380, 180)},
        {"top-right corner, pivot at its corner",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {50, 40},
         Rect(440, 450, 50, 40)},
        {"centred, moved right",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {30, 0},
         {100, 100},
         Rect(280, 350, 100, 100)},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 30}, Rect(100, 305, 400, 30)},
        {"left half", {0, 0}, {0.5f, 1}, {0, 0.5f}, {0, 0}, {0, 0}, Rect(100, 300, 200, 200)},
    };
    Handle<GameObject> parent = Box("Parent", Rect(100, 300, 400, 200), nullptr, false);
    RectTransform& parentRect = *parent->GetComponent<RectTransform>();
    parentRect.SetPivot({0.25f, 0.75f});  // the parent's pivot must not matter
    // Keeps the parent in place under its new pivot: a quarter of 400 is 100 and three quarters of
    // 200 is 150, each added to the corner at (100, 300). The check below confirms this before the
    // children rely on it.
    parentRect.SetAnchoredPosition({100 + 100, 300 + 150});
    ExpectRect(parentRect.GetCanvasRect(), Rect(100, 300, 400, 200), "parent");

    for (const auto& c : cases) {
        Handle<GameObject> child = CreateUiObject(c.name, *parent);
        RectTransform& rect = *child->GetComponent<RectTransform>();
        rect.SetAnchors(c.anchorMin, c.anchorMax);
        rect.SetPivot(c.pivot);
        rect.SetSizeDelta(c.sizeDelta);
        rect.SetAnchoredPosition(c.anchoredPosition);
        ExpectRect(rect.GetCanvasRect(), c.canvasRect, c.name);
    }
}

TEST_F(UiTest, OffsetsRoundTripThroughSizeAndPosition) {
    Handle<GameObject> parent = Box("Parent", Rect(0, 0, 400, 200), nullptr, false);
    RectTransform& rect = *CreateUiObject("Child", *parent)->GetComponent<RectTransform>();
    rect.SetAnchors({0, 0}, {1, 1});
    // The offsets are measured from the lower-left and upper-right anchors, so a negative maximum
    // is an inset. The size becomes 400 - 10 - 30 = 360 by 200 - 20 - 40 = 140.
    rect.SetOffsetMin({10, 20});
    rect.SetOffsetMax({-30, -40});
    EXPECT_TRUE(ApproxEqual(rect.OffsetMin(), {10, 20}));
    EXPECT_TRUE(ApproxEqual(rect.OffsetMax(), {-30, -40}));
    ExpectRect(rect.GetCanvasRect(), Rect(10, 20, 360, 140), "inset");
    // The anchors span the parent's 400 units, so a width of 100 needs a size delta of -300.
    // Setting the delta itself to 100 would give 500.
    rect.SetSizeWithCurrentAnchors(RectAxis::Horizontal, 100);
    EXPECT_FLOAT_EQ(rect.GetRect().width, 100.0f);
}

TEST_F(UiTest, ScaleFactorMapsCanvasUnitsToPixels) {
    canvas->SetScaleFactor(2.0f);
    RectTransform& rect =
        *CreateUiObject("Box", canvas->GetGameObject())->GetComponent<RectTransform>();
    rect.SetAnchors({0, 0}, {0, 0});
    rect.SetPivot({0, 0});
    rect.SetAnchoredPosition({10, 20});
    rect.SetSizeDelta({30, 40});
    ExpectRect(rect.GetCanvasRect(), Rect(10, 20, 30, 40), "canvas units");
    ExpectRect(rect.GetScreenRect(), Rect(20, 40, 60, 80), "pixels");
    EXPECT_TRUE(rect.ContainsScreenPoint({25, 45}));
    // In pixels the box starts at x = 20, so 15 misses. Read as canvas units, (15, 45) would lie
    // inside, so this catches a missing conversion.
    EXPECT_FALSE(rect.ContainsScreenPoint({15, 45}));
}

TEST_F(UiTest, MovingTheTransformMovesTheAnchoredPosition) {
    RectTransform& rect = *Box("Box", Rect(100, 100, 50, 50))->GetComponent<RectTransform>();
    Transform& t = rect.GetTransform();
    // Moves the object through its Transform and not through the rectangle's setters. The anchored
    // position has to follow, from (100, 100) to (125, 90), or the next layout would undo the
    // move.
    t.SetPosition(t.Position() + Vector3(25, -10, 0));
    EXPECT_TRUE(ApproxEqual(rect.AnchoredPosition(), {125, 90}));
    ExpectRect(rect.GetScreenRect(), Rect(125, 90, 50, 50), "after the move");
}

TEST_F(UiTest, ResizedScreenReLaysTheCanvas) {
    Handle<GameObject> strip = CreateUiObject("Strip", canvas->GetGameObject());
    RectTransform& rect = *strip->GetComponent<RectTransform>();
    // Anchored along the whole top edge with the pivot on it, so the strip keeps its height of 100
    // while its width follows the screen. Its bottom goes from 2000 - 100 to 1000 - 100 after the
    // resize.
    rect.SetAnchors({0, 1}, {1, 1});
    rect.SetPivot({0.5f, 1});
    rect.SetSizeDelta({0, 100});
    ExpectRect(rect.GetScreenRect(), Rect(0, 1900, 1000, 100), "portrait");
    Screen::SetResolution(2000, 1000);
    ExpectRect(rect.GetScreenRect(), Rect(0, 900, 2000, 100), "landscape");
}

TEST_F(UiTest, WorldCanvasIsHitThroughItsCamera) {
    Handle<Canvas> world = CreateCanvas("World", RenderMode::WorldSpace);
    world->SetWorldCamera(std::make_shared<PinholeCamera>());
    RectTransform& root = world->GetRectTransform();
    // At distance 2 the camera sees 4 metres over 2000 pixels, which is 500 pixels a metre. The 2
    // x 2 canvas covers 1000 x 1000 pixels round the screen centre (500, 1000), so its lower edge
    // is at y = 500 and the point at y = 300 misses.
    root.SetSizeDelta({2, 2});  // metres
    root.GetTransform().SetPosition({0, 0, 2});
    ExpectRect(root.GetScreenRect(), Rect(0, 500, 1000, 1000), "projected");
    EXPECT_TRUE(root.ContainsScreenPoint({500, 1000}));
    EXPECT_FALSE(root.ContainsScreenPoint({500, 300}));
    // The point is 250 pixels right of the centre and 500 above it, which at 500 pixels a metre is
    // (0.5, 1.0) in the canvas's own units.
    const auto local = root.ScreenPointToLocalPoint({750, 1500});
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(ApproxEqual(*local, {0.5f, 1.0f}));

    // Without a camera there is no ray to cast from the screen point, so the answer is empty and
    // not a made-up position.
    Handle<Canvas> blind = CreateCanvas("NoCamera", RenderMode::WorldSpace);
    EXPECT_FALSE(blind->GetRectTransform().ScreenPointToLocalPoint({500, 1000}).has_value());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

using testing::UiTest;

TEST_F(UiTest, UiComponentsBringTheirRectangle) {
    // GameObject::Create gives a bare object, unlike CreateUiObject, so the rectangle found
    // afterwards must have come with the image.
    Handle<GameObject> plain = GameObject::Create("Plain", canvas->GetTransform());
    EXPECT_FALSE(plain->GetComponent<RectTransform>());
    plain->AddComponent<UiImage>();
    EXPECT_TRUE(plain->GetComponent<RectTransform>());
    EXPECT_EQ(plain->GetComponent<RectTransform>()->GetCanvas(), canvas.Get());
}

}  // namespace
}  // namespace engine
