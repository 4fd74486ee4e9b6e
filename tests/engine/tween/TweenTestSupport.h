#pragma once
// A frame loop with a hand-driven real clock and a tween manager on it.

#include "engine/base/FrameLoop.h"
#include "engine/tween/TweenManager.h"

#include <gtest/gtest.h>

namespace engine::testing {

class TweenTest : public ::testing::Test {
protected:
    // Runs `frames` frames of `delta` seconds of game time; the real clock advances by
    // `realDelta` (the same as the game time unless given).
    void Step(double delta, int frames = 1, double realDelta = -1.0) {
        for (int i = 0; i < frames; ++i) {
            realNow += realDelta < 0.0 ? delta : realDelta;
            loop.RunFrame(delta);
        }
    }

    double realNow = 0.0;
    FrameLoop loop{[this] { return realNow; }};
    TweenManager tweens{loop};
};

}  // namespace engine::testing
