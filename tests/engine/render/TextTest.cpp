/*
 * Checks text rendering from font loading through layout to drawn pixels. The layout tests change
 * a text and query its sizes, lines or bounds at once, without drawing a frame, so those queries
 * have to reflect the latest setters. The drawing tests add a black camera, call Step and count
 * pixels by colour, because exact glyph shapes are not worth pinning down. The font loading tests
 * run without the GPU fixture. The DejaVu and Noto font files must be installed at the fixed
 * paths.
 */
#include "GpuTestSupport.h"

#include "engine/render/Font.h"
#include "engine/render/GraphicsError.h"
#include "engine/render/Readback.h"
#include "engine/render/TextRenderer.h"
#include "engine/scene/Transform.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::GpuTest;

const char* const SansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const EmojiPath = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// The font is loaded on the first call and then shared by the tests in this process, so a test
// that changes font settings has to load its own instance.
std::shared_ptr<Font> Sans() {
    static std::shared_ptr<Font> font = Font::Load(SansPath);
    return font;
}

int CountPixels(const Image& image, const std::function<bool(Rgba8)>& match) {
    int count = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            count += match(image.GetPixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

class Text : public GpuTest {
protected:
    // At the default size of 1 an em is one world unit, which lets the tests compare font metrics
    // and world sizes directly. The text gets no alignment here; tests that depend on one set it
    // themselves.
    Handle<TextRenderer> MakeText(const std::string& content, Vector2 rect = {8, 4},
                                  float size = 1.0f) {
        auto object = GameObject::Create("Text");
        auto renderer = object->AddComponent<TextRenderer>();
        renderer->SetFont(Sans());
        renderer->SetText(content);
        renderer->SetFontSize(size);
        renderer->SetRectSize(rect);
        return renderer;
    }
};

TEST_F(Text, DrawsGlyphPixelsInItsColourInsideItsBounds) {
    MakeOrthographicCamera(Color::Black());
    auto text = MakeText("Hello", {8, 4}, 2.0f);
    text->SetAlignment(TextAlignment::Center);
    text->SetColor(Color(1, 0, 0, 1));
    Step();

    Image screen = ReadPixels(nullptr);
    // Full red counts as glyph interior and mid-range red as a smoothed edge. The gaps between the
    // thresholds leave pixels uncounted, so the two numbers need not add up to the lit pixels.
    int solid = CountPixels(screen, [](Rgba8 p) { return p.r > 200 && p.g < 10 && p.b < 10; });
    int edges = CountPixels(screen, [](Rgba8 p) { return p.r > 30 && p.r < 200; });
    int otherColours = CountPixels(screen, [](Rgba8 p) { return p.g > 10 || p.b > 10; });
    EXPECT_GT(solid, 60) << "glyph interiors";
    EXPECT_GT(edges, 10) << "antialiased glyph edges";
    // No green or blue anywhere also means that testing red alone is enough to find lit pixels
    // below.
    EXPECT_EQ(otherColours, 0);

    // Every lit pixel lies within the renderer's bounds (world x, y -> pixel 50 + 10 x, 50 + 10 y).
    Bounds bounds = text->GetBounds();
    // Guards against empty bounds, which would make the containment check below meaningless.
    EXPECT_GT(bounds.Size().x, 2.0f);
    int outside = 0;
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) {
            if (screen.GetPixel(x, y).r == 0) {
                continue;
            }
            // Inverts the world-to-pixel mapping at the pixel's centre: x = 50 gives (50 + 0.5 -
            // 50) / 10 = 0.05 units.
            float wx = (static_cast<float>(x) + 0.5f - 50.0f) / 10.0f;
            float wy = (static_cast<float>(y) + 0.5f - 50.0f) / 10.0f;
            // The margin of 0.1 units is one pixel, room for edge smoothing that spills past the
            // outline.
            bool inside = wx >= bounds.Min().x - 0.1f && wx <= bounds.Max().x + 0.1f &&
                          wy >= bounds.Min().y - 0.1f && wy <= bounds.Max().y + 0.1f;
            outside += inside ? 0 : 1;
        }
    }
    EXPECT_EQ(outside, 0);
}

TEST_F(Text, PreferredWidthGrowsWithTheTextAndHeightWithTheLines) {
    auto text = MakeText("", {100, 10}, 0.5f);
    EXPECT_EQ(text->PreferredWidth(), 0.0f);
    float previous = 0.0f;
    for (const char* content : {"H", "Hi", "Hi there", "Hi there, world"}) {
        text->SetText(content);
        EXPECT_GT(text->PreferredWidth(), previous) << content;
        previous = text->PreferredWidth();
    }
    float oneLine = text->PreferredHeight();
    // The descender is negative, so subtracting it adds the part below the baseline. A single line
    // has no line spacing in its height.
    EXPECT_NEAR(oneLine, (Sans()->Ascender() - Sans()->Descender()) * 0.5f, 1e-4f);
    text->SetText("Hi there, world\nand more");
    EXPECT_EQ(text->LineCount(), 2);
    // A further line adds exactly one line height, scaled by the font size of 0.5.
    EXPECT_NEAR(text->PreferredHeight() - oneLine, Sans()->LineHeight() * 0.5f, 1e-4f);
    // Sizes are in ems: twice the size, twice the width.
    float atHalf = text->GetPreferredValues("Hi").x;
    text->SetFontSize(1.0f);
    EXPECT_NEAR(text->GetPreferredValues("Hi").x, 2.0f * atHalf, 1e-4f);
}

TEST_F(Text, WrapsWordsInsideItsRectangle) {
    auto text = MakeText("one two three four five six", {4, 10}, 1.0f);
    // The preferred width ignores wrapping: it is measured with wrapping on and still has to
    // exceed the rectangle's 4 units, otherwise nothing would need to wrap.
    float unwrapped = text->PreferredWidth();
    ASSERT_GT(unwrapped, 4.0f);
    EXPECT_GE(text->LineCount(), 3);
    EXPECT_LE(text->LocalBounds().Size().x, 4.0f + 1e-3f);
    // Three lines, for example, take two line heights plus one ascent and descent. The font size
    // is 1, so no scale appears.
    EXPECT_NEAR(text->PreferredHeight(),
                (static_cast<float>(text->LineCount() - 1) * Sans()->LineHeight() +
                 Sans()->Ascender() - Sans()->Descender()),
                1e-3f);

    text->SetWordWrap(false);
    // With wrapping off the line runs past the rectangle, and its bounds come close to the
    // preferred width.
    EXPECT_EQ(text->LineCount(), 1);
    EXPECT_NEAR(text->LocalBounds().Size().x, unwrapped, 0.2f);

    // A word longer than the line is broken between letters rather than left to overflow.
    text->SetWordWrap(true);
    text->SetText("Supercalifragilistic");
    EXPECT_GT(text->LineCount(), 1);
    EXPECT_LE(text->LocalBounds().Size().x, 4.0f + 1e-3f);
}

TEST_F(Text, AlignmentPlacesLinesAgainstTheRectangleSides) {
    auto text = MakeText("Hi", {10, 4}, 1.0f);
    struct Case {
        TextAlignment alignment;
        float expectedCenterX;  // rectangle from -5 to 5
    };
    float width = text->PreferredWidth();
    // The outer edge of the line should touch the rectangle's side. A width of 1 would put the
    // centres at -4.5, 0 and 4.5.
    for (Case c : {Case{TextAlignment::Left, -5 + width / 2}, Case{TextAlignment::Center, 0},
                   Case{TextAlignment::Right, 5 - width / 2}}) {
        text->SetAlignment(c.alignment);
        EXPECT_NEAR(text->LocalBounds().center.x, c.expectedCenterX, 0.15f);
    }
    // The rectangle is 4 units high around the origin, so its top and bottom edges are at 2 and
    // -2.
    text->SetAlignment(TextAlignment::TopLeft);
    EXPECT_NEAR(text->LocalBounds().Max().y, 2.0f, 0.3f) << "top line under the top edge";
    text->SetAlignment(TextAlignment::BottomLeft);
    EXPECT_NEAR(text->LocalBounds().Min().y, -2.0f, 0.3f) << "bottom line over the bottom edge";
}

TEST_F(Text, FallbackFontsDrawWhatThePrimaryLacks) {
    auto emoji = Font::Load(EmojiPath);
    ASSERT_FALSE(Sans()->HasCharacter(U'\U0001F31E'));
    ASSERT_TRUE(emoji->HasCharacter(U'\U0001F31E'));

    // A separate instance, because the fallback list set below would otherwise stay on the shared
    // font and change later tests.
    auto primary = Font::Load(SansPath);
    MakeOrthographicCamera(Color::Black());
    auto text = MakeText("A\U0001F31E", {8, 4}, 3.0f);
    text->SetFont(primary);
    text->SetAlignment(TextAlignment::Center);
    // A character that no font can supply adds no entry to the list.
    EXPECT_EQ(text->FontsUsed(), (std::vector<const Font*>{primary.get()}));

    primary->SetFallbackFonts({emoji});
    // The fallback list was changed on the font, not on the text, so the text is told to rebuild
    // before its fonts are read again.
    text->ForceMeshUpdate();
    EXPECT_EQ(text->FontsUsed(), (std::vector<const Font*>{primary.get(), emoji.get()}));
    Step();
    // The emoji keeps its own colours (a yellow sun) under a white text colour.
    Image screen = ReadPixels(nullptr);
    // The blue limit rejects white, so an emoji tinted as a plain white glyph would not be
    // counted.
    EXPECT_GT(CountPixels(screen, [](Rgba8 p) { return p.r > 180 && p.g > 120 && p.b < 90; }), 30);
}

TEST(Font, LoadsFromSharedBytesUnderTheGivenName) {
    std::ifstream file(SansPath, std::ios::binary);
    // Reads the file as raw bytes; the binary mode matters because font data may contain any byte
    // value.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::istreambuf_iterator<char>(file),
                                                              std::istreambuf_iterator<char>());
    auto font = Font::LoadFromMemory(bytes, "Sans");
    EXPECT_EQ(font->Name(), "Sans");
    EXPECT_EQ(font->FamilyName(), "DejaVu Sans");
    EXPECT_TRUE(font->HasCharacter(U'A'));
    // The line height must hold at least ascent plus descent, or successive lines would overlap.
    EXPECT_GT(font->LineHeight(), font->Ascender() - font->Descender() - 1e-3f);
    EXPECT_LT(font->Descender(), 0.0f);
    EXPECT_THROW((void)Font::LoadFromMemory(nullptr, "None"), GraphicsError);
    EXPECT_THROW((void)Font::LoadFromMemory(bytes, "Tiny", 4), GraphicsError);
}

TEST(Font, FilesThatAreNotFontsAreRefused) {
    const testing::ScratchFolder folder;
    const std::string notAFont = (folder / "not-a-font.ttf").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the loader opens it.
    std::ofstream(notAFont) << "this is text, not a font";
    for (const std::string& path : {notAFont, (folder / "missing-font.ttf").string()}) {
        try {
            (void)Font::Load(path);
            // Reached only when loading did not throw. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << path << " was accepted";
        } catch (const GraphicsError& error) {
            EXPECT_EQ(error.Kind(), GraphicsErrorKind::FontLoad) << path;
            // The message has to name the culprit: for the first path it must contain
            // "not-a-font".
            EXPECT_NE(std::string(error.what()).find(std::filesystem::path(path).stem().string()),
                      std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace engine
