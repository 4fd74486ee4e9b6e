/*
 * Checks that the safe area starts as the full screen, is reset by a new resolution and rejects
 * rectangles that do not fit.
 */
#include "engine/base/Screen.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

class ScreenTest : public ::testing::Test {
protected:
    // The screen state is static and outlives the test, so the size is restored here even after a
    // failed check.
    ~ScreenTest() override { Screen::SetResolution(1080, 2340); }
};

TEST_F(ScreenTest, TheSafeAreaIsTheWholeScreenUntilSetAndForgottenWithANewSize) {
    Screen::SetResolution(1080, 2340);
    EXPECT_EQ(Screen::SafeArea(), Rect(0, 0, 1080, 2340));
    Screen::SetSafeArea(Rect(0, 96, 1080, 2150));
    EXPECT_EQ(Screen::SafeArea(), Rect(0, 96, 1080, 2150));
    Screen::SetResolution(2340, 1080);  // turned: the insets were measured for the old size
    EXPECT_EQ(Screen::SafeArea(), Rect(0, 0, 2340, 1080));
}

TEST_F(ScreenTest, ASafeAreaOutsideTheScreenIsRefused) {
    Screen::SetResolution(100, 200);
    Screen::SetSafeArea(Rect(0, 10, 100, 180));
    // Refused in turn for zero width, a negative x, a bottom at 30 + 180 = 210 on a height of 200,
    // and a right edge at 60 + 41 = 101 on a width of 100.
    for (const Rect& bad :
         {Rect(0, 0, 0, 200), Rect(-1, 0, 50, 50), Rect(0, 30, 100, 180), Rect(60, 0, 41, 10)}) {
        EXPECT_THROW(Screen::SetSafeArea(bad), std::invalid_argument)
            << bad.x << "," << bad.y << " " << bad.width << "x" << bad.height;
    }
    EXPECT_EQ(Screen::SafeArea(), Rect(0, 10, 100, 180)) << "a refused area changes nothing";
}

}  // namespace
}  // namespace engine
