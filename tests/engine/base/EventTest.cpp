/*
 * Pins down how an event treats its handlers while the list of them changes. Subscribe returns a
 * Connection that owns the subscription, and Raise calls the handlers in the order they
 * subscribed. Changes asked for by a handler wait until the outermost raise has ended, whether it
 * returns or throws, and the tests show this by raising a second time. An error handler given to
 * the constructor changes what a throwing handler does to the rest of the raise.
 */
#include "engine/base/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

// Holds only if calling Raise with an int compiles for the type.
template <typename TView>
concept CanRaise = requires(TView& view) {
    view.Raise(1);
};
static_assert(!CanRaise<EventView<int>>, "the listening view cannot raise");
// Checks the concept against a type that can raise, so the assertion above cannot pass merely
// because the expression never compiles.
static_assert(CanRaise<Event<int>>);

TEST(EventTest, HandlersRunInSubscriptionOrderUntilTheirConnectionEnds) {
    Event<int, const std::string&> event;
    std::vector<std::string> calls;
    Connection first = event.Subscribe(
        [&](int n, const std::string& s) { calls.push_back("first " + std::to_string(n) + s); });
    // The optional lets the test destroy this connection midway, as opposed to releasing it like
    // the first.
    std::optional<Connection> second = event.Subscribe(
        [&](int n, const std::string&) { calls.push_back("second " + std::to_string(n)); });
    event.Raise(1, "a");
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1a", "second 1"}));

    second.reset();  // destroying the connection ends the subscription
    first.Release();
    EXPECT_FALSE(first.IsConnected());
    first.Release();  // idempotent
    calls.clear();
    event.Raise(2, "b");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(event.HandlerCount(), 0u);
}

TEST(EventTest, AMovedConnectionKeepsTheSubscriptionAndTheMovedFromOneIsReleased) {
    Event<> event;
    int calls = 0;
    Connection original = event.Subscribe([&] { ++calls; });
    Connection moved = std::move(original);
    EXPECT_FALSE(original.IsConnected());  // NOLINT(bugprone-use-after-move): checked on purpose
    EXPECT_TRUE(moved.IsConnected());
    original.Release();
    event.Raise();
    EXPECT_EQ(calls, 1);

    Connection other = event.Subscribe([&] { calls += 10; });
    // The handler adding 10 goes away and the moved one stays, so the next raise takes calls from
    // 1 to 2, not to 11 or 12.
    other = std::move(moved);  // the assigned-over subscription ends
    event.Raise();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(event.HandlerCount(), 1u);
}

TEST(EventTest, ChangesDuringARaiseTakeEffectWhenItReturns) {
    Event<> event;
    std::vector<std::string> calls;
    Connection late;
    Connection released;
    Connection adder = event.Subscribe([&] {
        calls.push_back("adder");
        // A subscription still waiting for the raise to end already counts as connected. In the
        // second raise this check therefore keeps the handler from subscribing again.
        if (!late.IsConnected()) {
            late = event.Subscribe([&] { calls.push_back("late"); });
        }
        released.Release();
        EXPECT_EQ(event.HandlerCount(), 2u);  // still the handlers this raise started with
    });
    released = event.Subscribe([&] { calls.push_back("released"); });

    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "released"}));
    calls.clear();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "late"}));
}

// The handler added at depth 0 is called neither by the nested raise nor by the rest of the outer
// one, which leaves 0 and 1. Raising 5 afterwards reaches both handlers and gives 5 and 105.
TEST(EventTest, ANestedRaiseCallsTheSameHandlersAndChangesWaitForTheOutermost) {
    Event<int> event;
    std::vector<int> seen;
    Connection added;
    Connection recursive = event.Subscribe([&](int depth) {
        seen.push_back(depth);
        if (depth == 0) {
            added = event.Subscribe([&](int d) { seen.push_back(100 + d); });
            event.Raise(1);
        }
    });
    event.Raise(0);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    seen.clear();
    event.Raise(5);
    EXPECT_EQ(seen, (std::vector<int>{5, 105}));
}

// The exception skips the handler behind the thrower, yet the subscription made just before the
// throw is kept. It comes last in the next raise, behind the older one.
TEST(EventTest, AThrowingHandlerReachesTheRaiserAndLeavesTheEventConsistent) {
    Event<> event;
    std::vector<std::string> calls;
    Connection added;
    Connection thrower = event.Subscribe([&] {
        calls.push_back("thrower");
        added = event.Subscribe([&] { calls.push_back("added"); });
        throw std::runtime_error("boom");
    });
    Connection after = event.Subscribe([&] { calls.push_back("after"); });

    EXPECT_THROW(event.Raise(), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<std::string>{"thrower"}));
    thrower.Release();  // not raising any more: applies at once
    calls.clear();
    event.Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"after", "added"}));
}

TEST(EventTest, WithAnErrorHandlerTheRaiseGoesOnAndTheHandlerSeesTheArguments) {
    std::vector<std::string> errors;
    Event<int> event([&](const std::exception_ptr& error, int n) {
        try {
            // Rethrowing is how the message is read, as an exception_ptr gives no direct access to
            // the exception.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.push_back(std::string(e.what()) + " at " + std::to_string(n));
        }
    });
    std::vector<int> calls;
    Connection thrower = event.Subscribe([](int) { throw std::runtime_error("boom"); });
    Connection after = event.Subscribe([&](int n) { calls.push_back(n); });
    event.Raise(7);
    EXPECT_EQ(errors, (std::vector<std::string>{"boom at 7"}));
    EXPECT_EQ(calls, (std::vector<int>{7}));
}

// The handler destroys the event that is calling it. The raise must still reach the second
// handler, so it cannot depend on the Event object after the first call.
TEST(EventTest, AnEventDestroyedByItsOwnHandlerFinishesTheRaise) {
    auto event = std::make_unique<Event<>>();
    std::vector<std::string> calls;
    Connection destroyer = event->Subscribe([&] {
        calls.push_back("destroyer");
        event.reset();
    });
    Connection after = event->Subscribe([&] { calls.push_back("after"); });
    event->Raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"destroyer", "after"}));
    EXPECT_FALSE(destroyer.IsConnected());  // outlives the event and does nothing
    destroyer.Release();
}

// Both original handlers still run and give 2. The handler added just before DisconnectAll is
// dropped as well, or the second raise would add 100.
TEST(EventTest, DisconnectAllEndsEverySubscriptionAfterTheRaiseItIsAskedIn) {
    Event<> event;
    int calls = 0;
    Connection added;
    Connection first = event.Subscribe([&] {
        ++calls;
        added = event.Subscribe([&] { calls += 100; });
        event.DisconnectAll();
    });
    Connection second = event.Subscribe([&] { ++calls; });
    event.Raise();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(event.HandlerCount(), 0u);
    event.Raise();
    EXPECT_EQ(calls, 2);
}

// The connection was made on the original event, yet releasing it must end the subscription in the
// event moved to.
TEST(EventTest, AMovedEventKeepsItsSubscriptions) {
    Event<> event;
    int calls = 0;
    Connection connection = event.Subscribe([&] { ++calls; });
    Event<> moved = std::move(event);
    moved.Raise();
    EXPECT_EQ(calls, 1);
    connection.Release();
    moved.Raise();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace engine
