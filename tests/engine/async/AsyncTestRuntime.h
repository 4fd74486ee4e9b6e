#pragma once
// A frame loop, main-thread queue and scheduler stepped with a fixed delta, for the async tests.

#include "engine/async/MainThreadQueue.h"
#include "engine/async/Scheduler.h"
#include "engine/base/FrameLoop.h"
#include "engine/base/Time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace engine::testing {

class AsyncTest : public ::testing::Test {
protected:
    static constexpr double Delta = 1.0 / 60.0;

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            realSeconds += realStep;
            loop.RunFrame(Delta);
        }
    }

    // Steps frames until `done` holds, at most `frameLimit` frames; true when it held.
    bool StepUntil(const std::function<bool()>& done, int frameLimit = 600) {
        for (int i = 0; i < frameLimit && !done(); ++i) {
            Step();
        }
        return done();
    }

    // For work on other threads: steps frames, yielding between them, until `done` holds. The
    // frame limit only keeps a broken test from hanging; nothing depends on timing.
    bool StepUntilWorkersDone(const std::function<bool()>& done, int frameLimit = 2'000'000) {
        for (int i = 0; i < frameLimit && !done(); ++i) {
            Step();
            std::this_thread::yield();
        }
        return done();
    }

    [[nodiscard]] static int64_t Frame() { return Time::FrameCount(); }

    double realSeconds = 0.0;  // the loop's real clock, advanced by `realStep` per frame
    double realStep = Delta;
    FrameLoop loop{[this] { return realSeconds; }};
    MainThreadQueue queue;
    Scheduler scheduler{loop, queue};
};

}  // namespace engine::testing
