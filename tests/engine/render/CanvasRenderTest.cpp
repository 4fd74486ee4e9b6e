// The canvas renderer against the UI logic it draws: what takes a hit is what is drawn there,
// fades and captures at the end of the frame, texts as large as they measure, batching.

#include "UiGpuTestSupport.h"

#include "engine/render/Camera.h"
#include "engine/render/CanvasRenderer.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/TextGeometry.h"
#include "engine/render/TextRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/UiCamera.h"
#include "engine/render/UiFonts.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiObjects.h"
#include "engine/ui/View.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::SameColor;
using testing::UiGpuTest;

Rgba8 ToBytes(Color c) {
    auto byte = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// Where `image` differs from `background` by more than a few levels.
int CountChanged(const Image& image, Rgba8 background) {
    int count = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            count += SameColor(image.GetPixel(x, y), background, 3) ? 0 : 1;
        }
    }
    return count;
}

class HitTestAgreement : public UiGpuTest {
protected:
    HitTestAgreement() : UiGpuTest(160, 240) {}

    Handle<Button> MakeButton(const std::string& name, Rect screen, Color color,
                              GameObject* parent = nullptr) {
        auto object = Box(name, screen, parent, color);
        auto button = object->AddComponent<Button>();
        engine::testing::KeepConnection(
            button->onClick.Subscribe([this, name] { clicks.push_back(name); }));
        buttons[name] = object->GetComponent<UiImage>();
        return button;
    }

    std::map<std::string, Handle<UiImage>> buttons;
    std::vector<std::string> clicks;
};

TEST_F(HitTestAgreement, ThePixelUnderEveryHitIsTheButtonHit) {
    // A perspective camera that draws the scene's canvases; the screen-space ones lie over it.
    auto camera = MakeOrthographicCamera(Color(0.05f, 0.05f, 0.05f, 1));
    camera->SetOrthographic(false);
    camera->GetTransform().SetPosition({0, 0, -10});

    // Overlapping siblings: the later one lies on top.
    MakeButton("Red", Rect(8, 8, 60, 40), Color(1, 0, 0, 1));
    MakeButton("Green", Rect(40, 28, 60, 40), Color(0, 1, 0, 1));
    // A mask cuts a larger button: outside the mask it is neither drawn nor hit.
    auto mask = Box("Mask", Rect(8, 90, 50, 30), nullptr, std::nullopt);
    mask->AddComponent<RectMask>();
    MakeButton("Masked", Rect(0, 80, 120, 50), Color(0, 0, 1, 1), mask.Get());
    // A canvas of a higher order over the first; in it, a nested canvas of a higher order still.
    auto upper = CreateCanvas("Upper");
    upper->SetSortingOrder(5);
    MakeButton("Magenta", Rect(80, 40, 60, 70), Color(1, 0, 1, 1), &upper->GetGameObject());
    auto nested = Box("Nested", Rect(0, 0, 160, 240), nullptr, std::nullopt);
    auto nestedCanvas = nested->AddComponent<Canvas>();
    nestedCanvas->SetOverrideSorting(true);
    nestedCanvas->SetSortingOrder(10);
    MakeButton("Cyan", Rect(110, 90, 40, 40), Color(0, 1, 1, 1), nested.Get());
    // A canvas scaled from a reference resolution of half the screen: two pixels a unit.
    auto scaled = CreateCanvas("Scaled");
    scaled->SetReferenceResolution({80, 120}, 0.5f);
    scaled->SetSortingOrder(-1);
    auto scaledButton = CreateUiObject("Yellow", scaled->GetGameObject());
    auto& scaledRect = *scaledButton->GetComponent<RectTransform>();
    scaledRect.SetAnchors({0, 0}, {0, 0});
    scaledRect.SetPivot({0, 0});
    scaledRect.SetAnchoredPosition({45, 4});
    scaledRect.SetSizeDelta({30, 12});
    scaledButton->AddComponent<UiImage>()->SetColor(Color(1, 1, 0, 1));
    engine::testing::KeepConnection(scaledButton->AddComponent<Button>()->onClick.Subscribe(
        [this] { clicks.push_back("Yellow"); }));
    buttons["Yellow"] = scaledButton->GetComponent<UiImage>();
    // A camera-space canvas in front of the camera and a world-space one turned away from it.
    auto cameraSpace = CreateCanvas("CameraSpace", RenderMode::ScreenSpaceCamera);
    cameraSpace->SetWorldCamera(UiCameraFor(*camera));
    cameraSpace->SetPlaneDistance(5.0f);
    MakeButton("Orange", Rect(10, 150, 70, 30), Color(1, 0.5f, 0, 1),
               &cameraSpace->GetGameObject());
    // A world-space canvas made first but nearer the camera, in front of the next one: drawn
    // over it, so it takes the hits there.
    auto nearWorld = CreateCanvas("NearWorld", RenderMode::WorldSpace);
    nearWorld->SetWorldCamera(UiCameraFor(*camera));
    nearWorld->GetComponent<RectTransform>()->SetSizeDelta({100, 80});
    nearWorld->GetTransform().SetPosition({1.2f, 2.0f, 0.0f});
    nearWorld->GetTransform().SetLocalScale({0.02f, 0.02f, 0.02f});
    auto nearButton = CreateUiObject("Teal", nearWorld->GetGameObject());
    nearButton->GetComponent<RectTransform>()->SetSizeDelta({100, 80});
    nearButton->AddComponent<UiImage>()->SetColor(Color(0, 0.5f, 0.5f, 1));
    engine::testing::KeepConnection(nearButton->AddComponent<Button>()->onClick.Subscribe(
        [this] { clicks.push_back("Teal"); }));
    buttons["Teal"] = nearButton->GetComponent<UiImage>();
    auto world = CreateCanvas("World", RenderMode::WorldSpace);
    world->SetWorldCamera(UiCameraFor(*camera));
    world->GetComponent<RectTransform>()->SetSizeDelta({200, 150});
    world->GetTransform().SetPosition({2.0f, 2.5f, 2.0f});
    world->GetTransform().SetRotation(Quaternion::Euler(10, 35, 5));
    world->GetTransform().SetLocalScale({0.02f, 0.02f, 0.02f});
    auto worldButton = CreateUiObject("Purple", world->GetGameObject());
    worldButton->GetComponent<RectTransform>()->SetSizeDelta({180, 120});
    worldButton->AddComponent<UiImage>()->SetColor(Color(0.5f, 0, 1, 1));
    engine::testing::KeepConnection(worldButton->AddComponent<Button>()->onClick.Subscribe(
        [this] { clicks.push_back("Purple"); }));
    buttons["Purple"] = worldButton->GetComponent<UiImage>();

    Draw();
    const Image screen = ReadPixels(nullptr);

    // Every pixel centre whose neighbours (two pixels away) are hit by the same button, so not
    // on an edge where the rasteriser and the hit test may round apart, shows that button's
    // colour.
    auto frontButton = [&](Vector2 point) -> std::string {
        const auto hits = events->RaycastAll(point);
        if (hits.empty()) {
            return {};
        }
        for (const auto& [name, image] : buttons) {
            if (hits.front().graphic.Get() == image.Get()) {
                return name;
            }
        }
        return "?";
    };
    constexpr int Columns = 80;
    constexpr int Rows = 120;
    std::vector<std::string> hitAt(static_cast<size_t>(Columns * Rows));
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            hitAt[static_cast<size_t>(row * Columns + column)] = frontButton(
                {static_cast<float>(column * 2) + 0.5f, static_cast<float>(row * 2) + 0.5f});
        }
    }
    std::map<std::string, Vector2> anInteriorPoint;
    int checked = 0;
    for (int row = 1; row + 1 < Rows; ++row) {
        for (int column = 1; column + 1 < Columns; ++column) {
            auto at = [&](int c, int r) -> const std::string& {
                return hitAt[static_cast<size_t>(r * Columns + c)];
            };
            const std::string& hit = at(column, row);
            if (hit.empty() || hit != at(column + 1, row) || hit != at(column - 1, row) ||
                hit != at(column, row + 1) || hit != at(column, row - 1)) {
                continue;
            }
            ASSERT_NE(hit, "?");
            const int x = column * 2;
            const int y = row * 2;
            const Rgba8 expected = ToBytes(buttons[hit]->GetColor());
            ASSERT_TRUE(SameColor(screen.GetPixel(x, y), expected, 2))
                << "pixel (" << x << ", " << y << ") is hit as " << hit;
            anInteriorPoint.try_emplace(
                hit, Vector2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
            ++checked;
        }
    }
    EXPECT_GT(checked, 2000);
    // Each button is hit somewhere, and a tap there clicks it and nothing else.
    for (const auto& [name, image] : buttons) {
        ASSERT_TRUE(anInteriorPoint.count(name)) << name << " takes no hit anywhere";
        clicks.clear();
        touches.BeginTouch(0, anInteriorPoint[name]);
        Step();
        touches.EndTouch(0);
        ASSERT_TRUE(runtime->RunUntil([&] { return !clicks.empty(); }, 10)) << name;
        EXPECT_EQ(clicks, std::vector<std::string>{name});
    }
    // Outside the mask the masked button is neither hit nor drawn.
    EXPECT_EQ(frontButton({65, 125}), "");
    EXPECT_TRUE(SameColor(screen.GetPixel(65, 125), {13, 13, 13, 255}));
    EXPECT_EQ(frontButton({30, 105}), "Masked");
}

class CanvasCapture : public UiGpuTest {
protected:
    CanvasCapture() : UiGpuTest(80, 80) {}

    // Captures the screen from an end-of-frame continuation of the next frame, as photos do.
    Image CaptureNextFrame() {
        Image captured;
        auto id = runtime->Loop().Add(FramePhase::EndOfFrame, [&captured] {
            captured = ScreenCapture::CaptureScreenshotAsImage();
        });
        Step();
        runtime->Loop().Remove(id);
        return captured;
    }
};

TEST_F(CanvasCapture, AViewFadingOutIsCapturedMidTweenAndNotOnceHidden) {
    const Color background(0.1f, 0.2f, 0.3f, 1);
    MakeOrthographicCamera(background);
    auto viewObject = Box("Controls", Rect(0, 0, 80, 80), nullptr, std::nullopt);
    auto view = viewObject->AddComponent<View>();
    view->SetHideAnimation({0.5f, Ease::Linear, true, false, {}});
    const Color buttonColor(1, 0.8f, 0.2f, 1);
    Box("Button", Rect(20, 20, 40, 40), viewObject.Get(), buttonColor)->AddComponent<Button>();
    view->Show(true);

    const Image shown = CaptureNextFrame();
    EXPECT_TRUE(SameColor(shown.GetPixel(40, 40), ToBytes(buttonColor)));

    view->Hide();
    ASSERT_TRUE(runtime->RunUntil([&] { return view->GetCanvasGroup().Alpha() <= 0.6f; }));
    ASSERT_EQ(view->State(), ViewState::Hiding);
    // The capture is of the frame it is taken in: the alpha the tweens left before drawing.
    float alpha = 0.0f;
    auto readAlpha = runtime->Loop().Add(FramePhase::LateUpdate,
                                         [&] { alpha = view->GetCanvasGroup().Alpha(); });
    const Image mid = CaptureNextFrame();
    runtime->Loop().Remove(readAlpha);
    ASSERT_GT(alpha, 0.1f);
    ASSERT_LT(alpha, 0.6f);
    const Color blended = Color::Lerp(background, buttonColor, alpha);
    EXPECT_TRUE(SameColor(mid.GetPixel(40, 40), ToBytes(blended), 3)) << "alpha " << alpha;
    EXPECT_TRUE(SameColor(mid.GetPixel(5, 5), ToBytes(background)));

    ASSERT_TRUE(runtime->RunUntil([&] { return view->State() == ViewState::Hidden; }));
    const Image hidden = CaptureNextFrame();
    EXPECT_EQ(CountChanged(hidden, ToBytes(background)), 0) << "no trace of the faded controls";
}

TEST_F(CanvasCapture, ScreenSpaceUiIsDrawnOverEveryCameraAndWithoutOne) {
    // With no camera the screen starts black and holds the UI alone.
    Box("Panel", Rect(10, 10, 20, 20), nullptr, Color(0, 1, 0, 1));
    Image alone = CaptureNextFrame();
    EXPECT_TRUE(SameColor(alone.GetPixel(20, 20), {0, 255, 0, 255}));
    EXPECT_TRUE(SameColor(alone.GetPixel(60, 60), {0, 0, 0, 255}));

    // Two cameras, the second drawing over the first: the UI lies over both.
    auto first = MakeOrthographicCamera(Color(1, 0, 0, 1));
    auto second = MakeOrthographicCamera(Color(0, 0, 1, 1));
    second->SetDepth(1);
    Image both = CaptureNextFrame();
    EXPECT_TRUE(SameColor(both.GetPixel(20, 20), {0, 255, 0, 255}));
    EXPECT_TRUE(SameColor(both.GetPixel(60, 60), {0, 0, 255, 255}));
}

TEST_F(CanvasCapture, ARawImageShowsWhatACameraDrewIntoATextureThisFrame) {
    MakeOrthographicCamera(Color::Black());
    auto target = std::make_shared<RenderTexture>(16, 16, 0);
    auto offscreen = MakeOrthographicCamera(Color(1, 0, 1, 1));
    offscreen->GetGameObject().SetTag("Untagged");
    offscreen->SetTargetTexture(target);
    auto raw = Box("Feed", Rect(10, 10, 40, 40), nullptr, std::nullopt)->AddComponent<RawImage>();
    raw->SetTexture(target);
    raw->SetColor(Color(1, 1, 1, 0.5f));
    const Image captured = CaptureNextFrame();
    EXPECT_TRUE(SameColor(captured.GetPixel(30, 30), {128, 0, 128, 255}, 3))
        << "the texture's magenta at half alpha over black";
    // A texture destroyed meanwhile is skipped, not drawn white.
    target->Destroy();
    EXPECT_TRUE(SameColor(CaptureNextFrame().GetPixel(30, 30), {0, 0, 0, 255}));
}

class CanvasText : public UiGpuTest {
protected:
    CanvasText() : UiGpuTest(200, 100) {}
};

TEST_F(CanvasText, StaysRightWhenASceneTextGrowsTheSharedAtlasLaterInTheFrame) {
    MakeOrthographicCamera(Color::Black());
    auto font = Font::Load(testing::SansPath);  // a fresh atlas
    Label("Label", Rect(10, 60, 180, 30), "Trelk label", font, 20);
    Draw();
    const Image before = ReadPixels(nullptr, {10, 60, 180, 30});
    const int versionBefore = font->AtlasVersion();

    // A world-space text with a few hundred new glyphs in the same font: drawn in the camera's
    // pass, after the UI was built, it grows the atlas the label's glyphs come from.
    std::string many;
    for (char32_t c = 0x0410; c < 0x0410 + 200; ++c) {
        many += static_cast<char>(0xC0 | (c >> 6));
        many += static_cast<char>(0x80 | (c & 0x3F));
    }
    auto object = GameObject::Create("SceneText");
    object->GetTransform().SetPosition({0, -3.5f, 0});
    auto scene = object->AddComponent<TextRenderer>();
    scene->SetFont(font);
    scene->SetFontSize(0.1f);
    scene->SetRectSize({10, 2});
    scene->SetText(many);
    Draw();
    ASSERT_GT(font->AtlasVersion(), versionBefore) << "the atlas grew in this frame";
    const Image after = ReadPixels(nullptr, {10, 60, 180, 30});
    int differing = 0;
    for (int y = 0; y < after.Height(); ++y) {
        for (int x = 0; x < after.Width(); ++x) {
            differing += SameColor(after.GetPixel(x, y), before.GetPixel(x, y), 2) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0) << "the label drawn against the grown atlas";
}

TEST_F(CanvasText, PreferredSizeIsTheDrawnLayoutsSize) {
    MakeOrthographicCamera(Color::Black());
    auto text = Label("Label", Rect(10, 10, 20, 20), "Trelk texts", testing::SansFont(), 24);
    text->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
    const float width = text->PreferredWidth();
    const float height = text->PreferredHeight();
    EXPECT_NEAR(width, text::PreferredSize("Trelk texts", *testing::SansFont(), 24, 0).x, 1e-3f);
    // Sized to its measure, the text fills the box: ink reaches near each side, never past it.
    auto& rect = *text->GetComponent<RectTransform>();
    rect.SetSizeDelta({width, height});
    Draw();
    const Image screen = ReadPixels(nullptr);
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) {
            if (screen.GetPixel(x, y).r > 40) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_GE(maxX, 0) << "nothing drawn";
    EXPECT_GE(minX, 10);
    EXPECT_LE(minX, 13);
    EXPECT_LE(static_cast<float>(maxX + 1), 10 + width + 1);
    EXPECT_GE(static_cast<float>(maxX + 1), 10 + width - 3);
    EXPECT_GE(minY, 10);
    EXPECT_LE(static_cast<float>(maxY + 1), 10 + height);

    // Wrapped at about half its width it takes two lines, as drawn.
    text->SetHorizontalOverflow(HorizontalWrapMode::Wrap);
    rect.SetSizeDelta({width * 0.6f, 100});
    const float twoLines = text::BlockHeight(*testing::SansFont(), 2, 24);
    EXPECT_NEAR(text->PreferredHeight(), twoLines, 1e-3f);
    EXPECT_NEAR(text->PreferredWidth(), width, 1e-3f) << "the width stays the unwrapped one";

    // Font by name, else the default; no measure without any font.
    auto named = Label("Named", Rect(0, 0, 100, 20), "Trelk texts", nullptr, 24);
    named->SetFontName("Serif");
    UiFonts::Register("Serif", testing::SerifFont());
    EXPECT_NEAR(named->PreferredWidth(),
                text::PreferredSize("Trelk texts", *testing::SerifFont(), 24, 0).x, 1e-3f);
    named->SetFontName("Nobody");
    EXPECT_NEAR(named->PreferredWidth(), width, 1e-3f) << "an unknown name draws in the default";
    UiFonts::SetDefault(nullptr);
    EXPECT_EQ(named->PreferredWidth(), 0.0f);
}

class CanvasBatching : public UiGpuTest {
protected:
    CanvasBatching() : UiGpuTest(100, 100) {}
};

TEST_F(CanvasBatching, ElementsShareDrawCallsUntilTexturesOrMasksChange) {
    MakeOrthographicCamera(Color::Black());
    std::vector<std::shared_ptr<Texture2D>> sheets;
    for (int i = 0; i < 9; ++i) {
        Image pixels(32, 32, PixelFormat::RGBA8);
        pixels.Fill({static_cast<uint8_t>(20 * i), 100, 200, 255});
        sheets.push_back(Texture2D::FromImage(std::move(pixels)));
    }
    struct Case {
        const char* name;
        int sheetCount;     // sprite sheets the images take turns with
        bool plainColours;  // every third image without a sprite
        bool texts;         // a text after every tenth image, in two fonts
        bool maskedMiddle;  // the middle 40 elements under a mask
        int expectedCalls;
    };
    const Case cases[] = {
        {"200 images of two sheets and plain colours", 2, true, false, false, 1},
        {"with texts in two fonts among them", 2, true, true, false, 1},
        {"a masked list in the middle", 2, true, true, true, 3},
        {"nine sheets in turn: each call holds eight of them", 9, false, false, false, 25},
    };
    for (const Case& c : cases) {
        // Three lists in hierarchy order; the middle one may be masked.
        std::vector<Handle<GameObject>> lists;
        for (const char* name : {"First", "Middle", "Last"}) {
            lists.push_back(Box(name, Rect(0, 0, 100, 100), nullptr, std::nullopt));
        }
        if (c.maskedMiddle) {
            lists[1]->AddComponent<RectMask>();
        }
        for (int i = 0; i < 200; ++i) {
            GameObject* parent = lists[i < 80 ? 0 : i < 120 ? 1 : 2].Get();
            const Rect at(static_cast<float>(i % 20) * 5, static_cast<float>(i / 20) * 10, 5, 10);
            auto image = Box("Image", at, parent)->GetComponent<UiImage>();
            if (!c.plainColours || i % 3 != 2) {
                image->SetSprite(Sprite::Create(sheets[static_cast<size_t>(i % c.sheetCount)],
                                                Rect(0, 0, 8, 8)));
            }
            if (c.texts && i % 10 == 9) {
                Label("Text", Rect(0, at.y, 100, 10), "a b",
                      i % 20 == 9 ? testing::SansFont() : testing::SerifFont(), 8, parent);
            }
        }
        Draw();
        EXPECT_EQ(pipeline->Canvases().LastFrameStats().drawCalls, c.expectedCalls) << c.name;
        EXPECT_EQ(pipeline->LastFrameStats().uiDrawCalls, c.expectedCalls) << c.name;
        for (auto& list : lists) {
            Object::DestroyImmediate(list);
        }
    }
}

}  // namespace
}  // namespace engine
