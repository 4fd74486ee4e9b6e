/*
 * Checks an event that calls bound member functions: handlers run in the order they were added, a
 * repeated pair of object and method is refused, and removal takes out just the pair that was
 * named. Listeners record what they receive, so one vector comparison shows both which handlers
 * ran and in what order. The last test changes one event from several threads, joins them, and
 * then counts and raises on the main thread.
 */
#include "module/core/NativeEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace trelk {
namespace {

// Two methods with the same signature let one object be added twice. The "other:" prefix shows in
// the record which of the two ran.
struct Listener {
    std::vector<std::string> received;
    void OnText(const std::string& text) { received.push_back(text); }
    void OnOther(const std::string& text) { received.push_back("other:" + text); }
};

TEST(NativeEvent, RaisesInAdditionOrderAndRemovesExactlyThePair) {
    NativeEvent<const std::string&> event;
    Listener a;
    Listener b;
    EXPECT_TRUE(event.Add(&a, &Listener::OnText));
    EXPECT_TRUE(event.Add(&a, &Listener::OnOther));
    EXPECT_TRUE(event.Add(&b, &Listener::OnText));
    EXPECT_FALSE(event.Add(&a, &Listener::OnText));  // already there: never runs twice

    event.Raise("one");
    EXPECT_EQ(a.received, (std::vector<std::string>{"one", "other:one"}));
    EXPECT_EQ(b.received, (std::vector<std::string>{"one"}));

    EXPECT_TRUE(event.Remove(&a, &Listener::OnText));
    EXPECT_FALSE(event.Remove(&a, &Listener::OnText));
    event.Raise("two");
    // After the first pair is removed, "two" reaches a through OnOther alone, so removal must
    // compare the method as well as the object.
    EXPECT_EQ(a.received, (std::vector<std::string>{"one", "other:one", "other:two"}));
    EXPECT_EQ(b.received, (std::vector<std::string>{"one", "two"}));
}

TEST(NativeEvent, RaiseWithoutHandlersDoesNothing) {
    NativeEvent<> event;
    event.Raise();
    EXPECT_EQ(event.HandlerCount(), 0u);
}

// Many threads adding and removing at once must not lose an update.
TEST(NativeEvent, ConcurrentChangesAreNotLost) {
    NativeEvent<const std::string&> event;
    constexpr int Threads = 8;
    constexpr int PerThread = 200;
    // Sized in full before any thread starts, because the event is given the listeners' addresses
    // and a reallocation would move them.
    std::vector<std::vector<Listener>> listeners(Threads, std::vector<Listener>(PerThread));
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // The index t is captured by value since the loop goes on changing it; the event and the
        // listeners are shared by reference.
        threads.emplace_back([&, t] {
            for (auto& listener : listeners[t]) {
                event.Add(&listener, &Listener::OnText);
            }
            // Remove every other one again.
            for (int i = 0; i < PerThread; i += 2) {
                event.Remove(&listeners[t][i], &Listener::OnText);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Eight threads add 200 handlers each and remove 100 of them, so 1600 - 800 = 800 must remain.
    EXPECT_EQ(event.HandlerCount(), static_cast<size_t>(Threads * PerThread / 2));
    event.Raise("x");
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < PerThread; ++i) {
            EXPECT_EQ(listeners[t][i].received.size(), i % 2 == 0 ? 0u : 1u);
        }
    }
}

}  // namespace
}  // namespace trelk
