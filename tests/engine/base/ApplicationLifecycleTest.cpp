/*
 * Exercises the application-wide notifications: asking whether to quit, quitting, pausing and low
 * memory. Each subscription lives as long as its Connection, and raising a notification calls the
 * subscribers in turn. The callbacks append to a list or count, so the tests can compare which
 * ones ran, and in what order, as subscriptions come and go.
 */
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
    Connection broken = lifecycle.SubscribeQuitRequest([&] {
        seen.push_back("request");
        throw std::runtime_error("broken subscriber");  // does not refuse
        // Never reached, but without it the lambda would return nothing instead of the bool a quit
        // request needs.
        return false;
    });
    Connection refusing = lifecycle.SubscribeQuitRequest([&] {
        seen.push_back("request");
        return allow;
    });
    Connection quitting = lifecycle.SubscribeQuitting([&] { seen.push_back("quitting"); });

    ScopedLogCapture logs;
    // One refusal is enough to stop the quit, so the quitting callback is not called. The failing
    // subscriber does not keep the next one from being asked.
    EXPECT_FALSE(lifecycle.Quit());
    EXPECT_EQ(seen, (std::vector<std::string>{"request", "request"}));
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "QuitRequest callback failed: broken subscriber"));

    seen.clear();
    allow = true;
    EXPECT_TRUE(lifecycle.Quit());
    EXPECT_EQ(seen, (std::vector<std::string>{"request", "request", "quitting"}));

    seen.clear();
    // The released callback would now refuse again, so a successful quit shows that it is no
    // longer asked.
    refusing.Release();
    allow = false;
    EXPECT_TRUE(lifecycle.Quit());
    EXPECT_EQ(seen, (std::vector<std::string>{"request", "quitting"}));
}

// In the first raise the second callback still runs although it has just been released. Both
// raises add a low memory subscription, so the one RaiseLowMemory at the end produces two entries.
TEST(ApplicationLifecycle, SubscriptionsChangedDuringARaiseApplyAfterIt) {
    ApplicationLifecycle lifecycle;
    std::vector<std::string> seen;
    Connection second;
    // Holds the connections, since a discarded one would end its subscription at once.
    std::vector<Connection> lowMemory;
    Connection first = lifecycle.SubscribePause([&](bool paused) {
        seen.push_back(paused ? "first paused" : "first resumed");
        second.Release();
        lowMemory.push_back(lifecycle.SubscribeLowMemory([&] { seen.push_back("low memory"); }));
    });
    second = lifecycle.SubscribePause([&](bool) { seen.push_back("second"); });

    lifecycle.RaisePause(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"first paused", "second"}));
    seen.clear();
    lifecycle.RaisePause(false);
    lifecycle.RaiseLowMemory();
    EXPECT_EQ(seen, (std::vector<std::string>{"first resumed", "low memory", "low memory"}));
    EXPECT_THROW((void)lifecycle.SubscribeQuitting({}), std::invalid_argument);
}

TEST(ApplicationLifecycle, ASubscriptionEndsWithItsConnection) {
    ApplicationLifecycle lifecycle;
    int lowMemory = 0;
    {
        Connection held = lifecycle.SubscribeLowMemory([&] { ++lowMemory; });
        lifecycle.RaiseLowMemory();
        EXPECT_EQ(lifecycle.SubscriberCount(), 1u);
    }
    EXPECT_EQ(lifecycle.SubscriberCount(), 0u);
    lifecycle.RaiseLowMemory();
    EXPECT_EQ(lowMemory, 1);

    // Outliving the lifecycle is harmless.
    Connection late;
    {
        ApplicationLifecycle shortLived;
        late = shortLived.SubscribePause([](bool) {});
    }
    EXPECT_FALSE(late.IsConnected());
    late.Release();
}

// The second loop raises first and the count must stay 0, which shows that loops share no
// subscribers.
TEST(ApplicationLifecycle, EachFrameLoopCarriesItsOwn) {
    FrameLoop first;
    FrameLoop second;
    int pauses = 0;
    Connection onPause = first.Lifecycle().SubscribePause([&](bool) { ++pauses; });
    second.Lifecycle().RaisePause(true);
    EXPECT_EQ(pauses, 0);
    first.Lifecycle().RaisePause(true);
    EXPECT_EQ(pauses, 1);
}

}  // namespace
}  // namespace engine
