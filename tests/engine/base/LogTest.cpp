/*
 * Checks which log lines reach a capture, with what text and level, and from which threads. A
 * capture collects lines while it is in scope, and the minimum level is shared by the whole
 * process.
 */
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace engine {
namespace {

TEST(Log, LoggerPrefixesItsTagAndCaptureSeesLevels) {
    ScopedLogCapture capture;
    Logger log("AppController");
    log.Info("SceneUnloaded: {}", "Creation");
    log.Warning("careful");
    Log::Error("[TRELK] plain");

    auto lines = capture.Sink().Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "[AppController] SceneUnloaded: Creation");
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[1].level, LogLevel::Warning);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[TRELK] plain"));
    EXPECT_FALSE(capture.Contains(LogLevel::Info, "[TRELK] plain"));
}

TEST(Log, LinesBelowTheMinimumLevelReachNoSink) {
    ScopedLogCapture capture;
    Log::Debug("hidden by default");
    Log::SetMinimumLevel(LogLevel::Debug);
    Log::Debug("now visible");
    // Puts back the level that hides Debug lines; otherwise later tests in the same process would
    // see them.
    Log::SetMinimumLevel(LogLevel::Info);
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"now visible"});
}

TEST(Log, CaptureEndsWithItsScopeAndKeepsLinesFromOtherThreads) {
    auto outer = std::make_unique<ScopedLogCapture>();
    {
        ScopedLogCapture inner;
        std::thread worker([] {
            for (int i = 0; i < 100; ++i) {
                Log::Info("worker line");
            }
        });
        // The count is read only after the worker has ended, so all 100 lines have been written by
        // then.
        worker.join();
        EXPECT_EQ(inner.Sink().Count("worker line"), 100u);
    }
    Log::Info("after inner");
    EXPECT_TRUE(outer->Contains("after inner"));
    // Nested captures do not hide lines from each other: the outer one also got those logged while
    // the inner one was active.
    EXPECT_EQ(outer->Sink().Count("worker line"), 100u);
}

}  // namespace
}  // namespace engine
