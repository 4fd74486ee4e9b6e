#include "engine/base/ApplicationLifecycle.h"

#include "engine/base/FrameLoop.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

TEST(ApplicationLifecycle, QuitAsksFirstAndQuitsOnlyWhenNobodyRefuses) {
    ApplicationLifecycle lifecycle;
    std::vector<std::string> seen;
    bool allow = false;
    lifecycle.SubscribeQuitRequest([&] {
        seen.push_back("request");
        throw std::runtime_error("broken subscriber");  // does not refuse
        return false;
    });
    const auto refusing = lifecycle.SubscribeQuitRequest([&] {
        seen.push_back("request");
        return allow;
    });
    lifecycle.SubscribeQuitting([&] { seen.push_back("quitting"); });

    ScopedLogCapture logs;
    EXPECT_FALSE(lifecycle.Quit());
    EXPECT_EQ(seen, (std::vector<std::string>{"request", "request"}));
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "QuitRequest callback failed: broken subscriber"));

    seen.clear();
    allow = true;
    EXPECT_TRUE(lifecycle.Quit());
    EXPECT_EQ(seen, (std::vector<std::string>{"request", "request", "quitting"}));

    seen.clear();
    lifecycle.Unsubscribe(refusing);
    allow = false;
    EXPECT_TRUE(lifecycle.Quit());
    EXPECT_EQ(seen, (std::vector<std::string>{"request", "quitting"}));
}

TEST(ApplicationLifecycle, SubscriptionsChangedDuringARaiseApplyAfterIt) {
    ApplicationLifecycle lifecycle;
    std::vector<std::string> seen;
    ApplicationLifecycle::Id second = 0;
    lifecycle.SubscribePause([&](bool paused) {
        seen.push_back(paused ? "first paused" : "first resumed");
        lifecycle.Unsubscribe(second);
        lifecycle.SubscribeLowMemory([&] { seen.push_back("low memory"); });
    });
    second = lifecycle.SubscribePause([&](bool) { seen.push_back("second"); });

    lifecycle.RaisePause(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"first paused", "second"}));
    seen.clear();
    lifecycle.RaisePause(false);
    lifecycle.RaiseLowMemory();
    EXPECT_EQ(seen, (std::vector<std::string>{"first resumed", "low memory", "low memory"}));
    EXPECT_THROW(lifecycle.SubscribeQuitting({}), std::invalid_argument);
}

TEST(ApplicationLifecycle, EachFrameLoopCarriesItsOwn) {
    FrameLoop first;
    FrameLoop second;
    int pauses = 0;
    first.Lifecycle().SubscribePause([&](bool) { ++pauses; });
    second.Lifecycle().RaisePause(true);
    EXPECT_EQ(pauses, 0);
    first.Lifecycle().RaisePause(true);
    EXPECT_EQ(pauses, 1);
}

}  // namespace
}  // namespace engine
