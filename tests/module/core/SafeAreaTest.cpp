/*
 * Checks how insets in display pixels, given as JSON, become a safe rectangle in screen units.
 * ParseSafeInsets reads the text, SafeAreaFromInsets does the scaling and rounding, and
 * ComputeSafeArea goes from text to rectangle, returning the caller's fallback and logging an
 * error when the input cannot be used. The tests cover the arithmetic and the failures separately,
 * and log captures confirm the reason that is reported.
 */
#include "module/core/SafeArea.h"

#include <gtest/gtest.h>

#include <string>

namespace trelk {
namespace {

const engine::Logger TestLogger("NativeApiManagerAndroid");
// Four different values that no successful case here produces, so a result equal to this can be
// told from a computed area.
const engine::Rect Fallback{1, 2, 3, 4};

TEST(SafeArea, ZeroInsetsGiveTheWholeScreen) {
    const DisplaySizes sizes{
        .screenWidth = 540, .screenHeight = 1170, .displayWidth = 1080, .displayHeight = 2340};
    EXPECT_EQ(
        ComputeSafeArea(R"({"left":0,"right":0,"top":0,"bottom":0})", sizes, Fallback, TestLogger),
        engine::Rect(0, 0, 540, 1170));
}

TEST(SafeArea, InsetsAreScaledToTheScreenAndHalvesRoundToEven) {
    struct Case {
        SafeInsets insets;
        DisplaySizes sizes;
        engine::Rect expected;
    };
    // Half-scale screen: every odd inset lands on a half.
    const DisplaySizes half{
        .screenWidth = 540, .screenHeight = 1170, .displayWidth = 1080, .displayHeight = 2340};
    // Expected rectangles are x, y, width, height. The y comes from the bottom inset, not the top
    // one: in the last case bottom 60 gives y = 60, and the height is 2340 - (130 + 60) = 2150.
    // Width and height are rounded from the sum of both insets, not from insets rounded one by
    // one.
    const Case cases[] = {
        // 0.5 * 5 = 2.5 -> 2; 540 - 0.5 * 6 = 537; 0.5 * 3 = 1.5 -> 2; 1170 - 0.5 * 84 = 1128.
        {{.left = 5, .right = 1, .top = 81, .bottom = 3}, half, {2, 2, 537, 1128}},
        // 0.5 * 7 = 3.5 -> 4; 540 - 0.5 * 8 = 536; 0.5 * 1 = 0.5 -> 0; 1170 - 0.5 * 3 = 1168.5 ->
        // 1168.
        {{.left = 7, .right = 1, .top = 2, .bottom = 1}, half, {4, 0, 536, 1168}},
        // 1170 - 0.5 * 5 = 1167.5 -> 1168; 540 - 0.5 * 3 = 538.5 -> 538.
        {{.left = 0, .right = 3, .top = 0, .bottom = 5}, half, {0, 2, 538, 1168}},
        // Same resolution: insets pass through unchanged.
        {{.left = 10, .right = 20, .top = 130, .bottom = 60},
         {.screenWidth = 1080, .screenHeight = 2340, .displayWidth = 1080, .displayHeight = 2340},
         {10, 60, 1050, 2150}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeAreaFromInsets(c.insets, c.sizes), c.expected)
            << c.insets.left << "," << c.insets.right << "," << c.insets.top << ","
            << c.insets.bottom;
    }
}

// Covers each stage that can refuse the input: parsing, the type and range of a key, and the area
// that is left. The fallback must come back unchanged in each case.
TEST(SafeArea, BadInsetsFallBackToTheEngineAreaWithAnErrorLine) {
    const DisplaySizes sizes{
        .screenWidth = 1080, .screenHeight = 2340, .displayWidth = 1080, .displayHeight = 2340};
    struct Case {
        const char* json;
        const char* fragment;
    };
    // With equal screen and display sizes the scale is 1, so left 600 and right 600 add up to
    // 1200, more than the 1080 available, and no width remains.
    const Case cases[] = {
        {R"({"left":0,"right":0,"top":0})", "safe insets: bottom: missing"},
        {R"({"left":0,"right":0,"top":0,"bottom":"12"})",
         "bottom: expected an integer from 0 to 2147483647, got a string"},
        {R"({"left":0.5,"right":0,"top":0,"bottom":0})",
         "left: expected an integer from 0 to 2147483647, got a number"},
        {R"({"left":-3,"right":0,"top":0,"bottom":0})",
         "left: expected an integer from 0 to 2147483647, got -3"},
        {"not json", "not valid JSON"},
        {"[]", "safe insets: expected an object, got an array"},
        {R"({"left":600,"right":600,"top":0,"bottom":0})", "cover the whole screen"},
        // Each alone larger than an int once scaled: refused before any rounding.
        {R"({"left":2147483647,"right":0,"top":0,"bottom":0})", "cover the whole screen"},
        {R"({"left":0,"right":0,"top":2147483647,"bottom":2147483647})", "cover the whole screen"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a line logged for an earlier input cannot satisfy the
        // checks for this one.
        engine::ScopedLogCapture capture;
        EXPECT_EQ(ComputeSafeArea(c.json, sizes, Fallback, TestLogger), Fallback) << c.json;
        EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, c.fragment)) << c.json;
        EXPECT_TRUE(capture.Contains("[NativeApiManagerAndroid] GetSafeArea")) << c.json;
    }
}

// Calls the parser directly to pin the exception type: anything other than SafeAreaError would
// escape the catch below and fail the test. The first text is a bare number and the second has it
// inside an otherwise complete object.
TEST(SafeArea, NumbersTooLargeForADoubleAreBadJson) {
    // nlohmann reports these as out_of_range rather than as a parse error.
    for (const char* json : {"1e999", R"({"left":0,"right":0,"top":0,"bottom":4e400})"}) {
        try {
            (void)ParseSafeInsets(json);
            ADD_FAILURE() << json << ": accepted";
        } catch (const SafeAreaError& error) {
            EXPECT_NE(std::string(error.what()).find("not valid JSON"), std::string::npos)
                << error.what();
        }
    }
}

TEST(SafeArea, UnknownDisplaySizeFallsBack) {
    engine::ScopedLogCapture capture;
    // The display width and height are left out and keep their defaults. Scaling divides by the
    // display size, so sizes that are not positive must be refused even though the insets
    // themselves are valid.
    const DisplaySizes sizes{.screenWidth = 1080, .screenHeight = 2340};
    EXPECT_EQ(
        ComputeSafeArea(R"({"left":0,"right":0,"top":0,"bottom":0})", sizes, Fallback, TestLogger),
        Fallback);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "sizes must be positive"));
}

}  // namespace
}  // namespace trelk
