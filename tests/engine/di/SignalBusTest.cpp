/*
 * Pins down how SignalBus declares signals, keeps subscriptions and runs handlers. A signal type
 * is declared with a policy, then handlers subscribe as lambdas or as pairs of object and method,
 * and Fire calls them in order. Handlers mostly write into a vector of strings that the test
 * compares with the expected sequence, while log captures cover the warnings. A subscription lives
 * as long as its Connection, unless the pair is unsubscribed or the bus goes away first. Changes
 * made inside a handler reach the list of called handlers only when the outermost fire has ended.
 */
#include "engine/di/SignalBus.h"

#include "engine/base/log.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

struct PingSignal {};
// The static Name replaces the qualified type name in messages. TokenSignal has none and is
// reported as engine::(anonymous namespace)::TokenSignal.
struct NamedSignal {
    static constexpr std::string_view Name = "NamedSignal";
};
struct TokenSignal {
    std::string AccessToken;
};
// No test declares it, so each bus call made with it ends in the error for undeclared signals.
struct NeverDeclaredSignal {};

// Records which handler ran, tagged with its own name.
class Listener {
public:
    Listener(std::string tag, std::vector<std::string>& calls)
        : _tag(std::move(tag)), _calls(calls) {}

    void OnToken(const TokenSignal& signal) { _calls.push_back(_tag + ":" + signal.AccessToken); }
    // The extra 2 separates this method from OnToken on the same instance: with tag "first" and
    // token "x" it records "first2:x", not "first:x".
    void OnTokenAgain(const TokenSignal& signal) {
        _calls.push_back(_tag + "2:" + signal.AccessToken);
    }
    // Takes no payload; the bus accepts such a handler as well as one that receives the signal.
    void OnPing() { _calls.push_back(_tag); }

private:
    std::string _tag;
    // Refers to the test's vector, which has to be declared ahead of its listeners so that it
    // outlives them.
    std::vector<std::string>& _calls;
};

// Member subscriptions in these tests end with Unsubscribe (their pair) or with their bus.
void Keep(Connection connection) {
    // A Connection that is simply dropped ends its subscription at the end of the statement, so a
    // test that wants the subscription to stay must hand the Connection over here.
    testing::KeepConnection(std::move(connection));
}

TEST(SignalBus, MissingSubscriberPolicyDecidesWhetherAnEmptyFireWarns) {
    struct Case {
        MissingSubscriberPolicy policy;
        size_t warnings;
    };
    for (const Case& c :
         {Case{MissingSubscriberPolicy::Required, 1}, Case{MissingSubscriberPolicy::Optional, 0}}) {
        SignalBus bus;
        bus.DeclareSignal<TokenSignal>(c.policy);
        // Opened after the declaration, and anew for each case, so that only lines logged by this
        // one fire are counted.
        ScopedLogCapture capture;
        bus.Fire(TokenSignal{"secret-token"});
        EXPECT_EQ(capture.Sink().Lines().size(), c.warnings);
        // Only the Required case has a line to look at.
        if (c.warnings == 1) {
            auto line = capture.Sink().Lines().front();
            EXPECT_EQ(line.level, LogLevel::Warning);
            EXPECT_NE(line.text.find("engine::(anonymous namespace)::TokenSignal"),
                      std::string::npos)
                << line.text;
            EXPECT_EQ(line.text.find("secret-token"), std::string::npos)
                << "payloads stay out of logs";
        }
    }
}

TEST(SignalBus, RequiredIsTheDefaultAndAStaticNameIsUsedInTheWarning) {
    SignalBus bus;
    // No policy is passed, so the warning expected below can only come from the default.
    bus.DeclareSignal<NamedSignal>();
    ScopedLogCapture capture;
    bus.Fire<NamedSignal>();
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{
                                   "[SignalBus] Fired 'NamedSignal' but nothing subscribes to it"});
}

TEST(SignalBus, RequiredWithASubscriberDoesNotWarn) {
    SignalBus bus;
    bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Required);
    std::vector<std::string> calls;
    Listener a("a", calls);
    Keep(bus.Subscribe<PingSignal>(&a, &Listener::OnPing));
    ScopedLogCapture capture;
    bus.Fire<PingSignal>();
    EXPECT_TRUE(capture.Texts().empty());
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
}

TEST(SignalBus, HandlersRunInSubscriptionOrderWithThePayload) {
    SignalBus bus;
    bus.DeclareSignal<TokenSignal>(MissingSubscriberPolicy::Optional);
    std::vector<std::string> calls;
    // The order b, lambda, a, c is neither alphabetical nor grouped by kind of handler, so sorting
    // the handlers or keeping lambdas apart would fail the comparison.
    Listener b("b", calls);
    Listener a("a", calls);
    Listener c("c", calls);
    Keep(bus.Subscribe<TokenSignal>(&b, &Listener::OnToken));
    // Held in a local until the test ends; if the Connection were discarded, the lambda would be
    // gone before the fire.
    auto lambda = bus.Subscribe<TokenSignal>(
        [&](const TokenSignal& s) { calls.push_back("lambda:" + s.AccessToken); });
    Keep(bus.Subscribe<TokenSignal>(&a, &Listener::OnToken));
    Keep(bus.Subscribe<TokenSignal>(&c, &Listener::OnToken));
    bus.Fire(TokenSignal{"t"});
    EXPECT_EQ(calls, (std::vector<std::string>{"b:t", "lambda:t", "a:t", "c:t"}));
}

TEST(SignalBus, UnsubscribeRemovesExactlyTheSameInstanceAndMethod) {
    SignalBus bus;
    bus.DeclareSignal<TokenSignal>(MissingSubscriberPolicy::Optional);
    std::vector<std::string> calls;
    Listener first("first", calls);
    Listener second("second", calls);
    Keep(bus.Subscribe<TokenSignal>(&first, &Listener::OnToken));
    // The three subscriptions overlap on purpose: two share the instance and two share the method.
    // Matching on only one half of the pair would remove too much.
    Keep(bus.Subscribe<TokenSignal>(&first, &Listener::OnTokenAgain));
    Keep(bus.Subscribe<TokenSignal>(&second, &Listener::OnToken));

    // Same class and method, other instance: only `first`'s OnToken goes.
    EXPECT_TRUE(bus.Unsubscribe<TokenSignal>(&first, &Listener::OnToken));
    bus.Fire(TokenSignal{"x"});
    EXPECT_EQ(calls, (std::vector<std::string>{"first2:x", "second:x"}));

    // Same instance, other method.
    calls.clear();
    EXPECT_TRUE(bus.Unsubscribe<TokenSignal>(&first, &Listener::OnTokenAgain));
    bus.Fire(TokenSignal{"y"});
    EXPECT_EQ(calls, (std::vector<std::string>{"second:y"}));

    // A pair that is not subscribed changes nothing.
    EXPECT_FALSE(bus.Unsubscribe<TokenSignal>(&first, &Listener::OnToken));
    // Two of the three subscriptions were removed, and the failed Unsubscribe must not lower the
    // count any further.
    EXPECT_EQ(bus.SubscriberCount<TokenSignal>(), 1u);
}

TEST(SignalBus, DerivedAndBasePointersNameTheSameHandler) {
    struct Derived : Listener {
        using Listener::Listener;
    };
    SignalBus bus;
    bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional);
    std::vector<std::string> calls;
    Derived derived("d", calls);
    // OnPing is inherited, so &Derived::OnPing is itself a pointer to a member of Listener. What
    // differs from the calls below is only the static type of the object pointer, and the bus must
    // not let that make a new pair.
    Keep(bus.Subscribe<PingSignal>(&derived, &Derived::OnPing));
    Listener* asBase = &derived;
    EXPECT_THROW(Keep(bus.Subscribe<PingSignal>(asBase, &Listener::OnPing)), SignalError);
    // The subscription made through the derived pointer is removed through the base pointer, which
    // leaves none.
    EXPECT_TRUE(bus.Unsubscribe<PingSignal>(asBase, &Listener::OnPing));
    EXPECT_EQ(bus.SubscriberCount<PingSignal>(), 0u);
}

TEST(SignalBus, SubscribingTheSamePairTwiceIsAnError) {
    SignalBus bus;
    bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional);
    std::vector<std::string> calls;
    Listener a("a", calls);
    Keep(bus.Subscribe<PingSignal>(&a, &Listener::OnPing));
    // Subscribe throws before Keep is entered. The single "a" after the fire shows that the
    // refused attempt neither added a second entry nor disturbed the first.
    EXPECT_THROW(Keep(bus.Subscribe<PingSignal>(&a, &Listener::OnPing)), SignalError);
    bus.Fire<PingSignal>();
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
}

TEST(SignalBus, SubscriptionChangesDuringAFireTakeEffectAfterIt) {
    SignalBus bus;
    bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional);
    std::vector<std::string> calls;
    Listener late("late", calls);
    Listener removed("removed", calls);
    Listener added("added", calls);
    // Restricts the changes to the first fire. In the second one `added` is already subscribed,
    // and subscribing it again would throw.
    bool changed = false;
    auto changer = bus.Subscribe<PingSignal>([&] {
        calls.push_back("changer");
        if (!changed) {
            changed = true;
            Keep(bus.Subscribe<PingSignal>(&added, &Listener::OnPing));
            EXPECT_TRUE(bus.Unsubscribe<PingSignal>(&removed, &Listener::OnPing));
            // Seen as already gone, so a second unsubscribe is a no-op and re-adding is allowed.
            EXPECT_FALSE(bus.Unsubscribe<PingSignal>(&removed, &Listener::OnPing));
            EXPECT_THROW(Keep(bus.Subscribe<PingSignal>(&added, &Listener::OnPing)), SignalError);
        }
    });
    Keep(bus.Subscribe<PingSignal>(&removed, &Listener::OnPing));
    Keep(bus.Subscribe<PingSignal>(&late, &Listener::OnPing));

    bus.Fire<PingSignal>();
    // The running fire keeps to the handlers it started with: `removed` is still called although
    // Unsubscribe returned true, and `added` is not called yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"changer", "removed", "late"}));
    calls.clear();
    bus.Fire<PingSignal>();
    // Now both changes are in: `removed` is gone and `added` stands at the end, behind `late`.
    EXPECT_EQ(calls, (std::vector<std::string>{"changer", "late", "added"}));
}

TEST(SignalBus, AHandleReleasedDuringAFireStillGetsThatFireButNoMore) {
    SignalBus bus;
    bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional);
    int laterCalls = 0;
    // Declared before the releaser, whose lambda captures it by reference, but filled only
    // afterwards. The releaser is therefore subscribed first and runs first, so the handle is
    // released before its own handler has had its turn.
    Connection later;
    auto releaser = bus.Subscribe<PingSignal>([&] { later.Release(); });
    later = bus.Subscribe<PingSignal>([&] { ++laterCalls; });
    bus.Fire<PingSignal>();
    // The releaser calls Release again here, on a handle that is already released, which must do
    // nothing.
    bus.Fire<PingSignal>();
    EXPECT_EQ(laterCalls, 1);
    EXPECT_FALSE(later.IsConnected());
    EXPECT_EQ(bus.SubscriberCount<PingSignal>(), 1u);
}

TEST(SignalBus, ReentrantFiresApplyChangesWhenTheOutermostFireEnds) {
    SignalBus bus;
    bus.DeclareSignal<TokenSignal>(MissingSubscriberPolicy::Optional);
    std::vector<std::string> calls;
    Listener added("added", calls);
    auto recurse = bus.Subscribe<TokenSignal>([&](const TokenSignal& s) {
        calls.push_back("outer:" + s.AccessToken);
        // Only token "1" recurses. The inner fire with "2" just records its call, which ends the
        // recursion and keeps `added` from being subscribed twice.
        if (s.AccessToken == "1") {
            Keep(bus.Subscribe<TokenSignal>(&added, &Listener::OnToken));
            bus.Fire(TokenSignal{"2"});  // the inner fire does not see `added` either
        }
    });
    bus.Fire(TokenSignal{"1"});
    // Neither "added:2" nor "added:1" may show up. The second would appear if the end of the inner
    // fire already applied the change while the outer one was still going through its handlers.
    EXPECT_EQ(calls, (std::vector<std::string>{"outer:1", "outer:2"}));
    calls.clear();
    bus.Fire(TokenSignal{"3"});
    EXPECT_EQ(calls, (std::vector<std::string>{"outer:3", "added:3"}));
}

TEST(SignalBus, UndeclaredSignalsAreErrorsThatNameThem) {
    SignalBus bus;
    std::vector<std::string> calls;
    Listener a("a", calls);
    const std::string name = "engine::(anonymous namespace)::NeverDeclaredSignal";
    // Runs the action and checks that the error carries the name both as a value and within its
    // message. An action that returns normally is a failure too.
    auto expectNamed = [&](auto&& action) {
        try {
            action();
            ADD_FAILURE() << "no error";
        } catch (const UndeclaredSignalError& error) {
            EXPECT_EQ(error.SignalName(), name);
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    };
    expectNamed([&] { bus.Fire<NeverDeclaredSignal>(); });
    expectNamed([&] { Keep(bus.Subscribe<NeverDeclaredSignal>(&a, &Listener::OnPing)); });
    // Differs from a declared signal, where unsubscribing an unknown pair just returns false.
    expectNamed([&] { bus.Unsubscribe<NeverDeclaredSignal>(&a, &Listener::OnPing); });
    expectNamed([&] { auto handle = bus.Subscribe<NeverDeclaredSignal>([] {}); });
    // The failed calls above must not have declared the signal as a side effect.
    EXPECT_FALSE(bus.IsDeclared<NeverDeclaredSignal>());
}

TEST(SignalBus, RedeclaringIsIdempotentWithTheSamePolicyAndAnErrorWithAnother) {
    SignalBus bus;
    bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional);
    EXPECT_NO_THROW(bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional));
    EXPECT_THROW(bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Required), SignalError);
    // The first declaration stands.
    ScopedLogCapture capture;
    // Nothing subscribes, so this fire would log a warning if the refused call had switched the
    // policy to Required.
    bus.Fire<PingSignal>();
    EXPECT_TRUE(capture.Texts().empty());
}

TEST(SignalBus, AHandlerExceptionReachesTheFirerAndTheBusStaysUsable) {
    SignalBus bus;
    bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional);
    std::vector<std::string> calls;
    Listener after("after", calls);
    Listener addedByThrower("added", calls);
    // Captured by reference, so clearing it later lets the same handler finish normally in the
    // second fire.
    bool fail = true;
    auto thrower = bus.Subscribe<PingSignal>([&] {
        calls.push_back("thrower");
        if (fail) {
            // Subscribes before throwing, so a change is pending when the fire is cut short.
            Keep(bus.Subscribe<PingSignal>(&addedByThrower, &Listener::OnPing));
            throw std::runtime_error("handler failed");
        }
    });
    Keep(bus.Subscribe<PingSignal>(&after, &Listener::OnPing));

    // The inner try checks the message and then rethrows, because EXPECT_THROW itself looks only
    // at the type.
    EXPECT_THROW(
        {
            try {
                bus.Fire<PingSignal>();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "handler failed");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(calls, std::vector<std::string>{"thrower"});  // the rest of that fire is skipped

    fail = false;
    calls.clear();
    bus.Fire<PingSignal>();
    // "added" in last place shows that the pending subscription was applied although the fire
    // ended with an exception, so the bus no longer counts itself as firing.
    EXPECT_EQ(calls, (std::vector<std::string>{"thrower", "after", "added"}));
}

TEST(SignalBus, HandlesReleaseOnDestructionAndMayOutliveTheBus) {
    // Lives outside the inner block so that it is still there when the bus has been destroyed.
    Connection survivor;
    int calls = 0;
    {
        SignalBus bus;
        bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional);
        {
            auto scoped = bus.Subscribe<PingSignal>([&] { ++calls; });
            EXPECT_TRUE(scoped.IsConnected());
            bus.Fire<PingSignal>();
        }
        // `scoped` has just been destroyed, so this fire finds no handler and the count stays at
        // 1.
        bus.Fire<PingSignal>();
        EXPECT_EQ(calls, 1);

        survivor = bus.Subscribe<PingSignal>([&] { ++calls; });
        // Moves the subscription out and back. The handle moved from must report itself as
        // disconnected, and the subscription must survive both moves, which the rise from 1 to 2
        // confirms.
        Connection moved = std::move(survivor);
        EXPECT_FALSE(survivor.IsConnected());
        survivor = std::move(moved);
        bus.Fire<PingSignal>();
        EXPECT_EQ(calls, 2);
    }
    EXPECT_FALSE(survivor.IsConnected());
    survivor.Release();  // the bus is gone: nothing to do, nothing to crash
}

TEST(SignalBus, AMemberSubscriptionEndsWithItsConnectionOrWithItsPair) {
    SignalBus bus;
    bus.DeclareSignal<PingSignal>(MissingSubscriberPolicy::Optional);
    std::vector<std::string> calls;
    Listener a("a", calls);
    {
        Connection connection = bus.Subscribe<PingSignal>(&a, &Listener::OnPing);
        bus.Fire<PingSignal>();
    }
    bus.Fire<PingSignal>();
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    // Released, the pair may subscribe again; Unsubscribe by the pair ends it too, and the
    // Connection released afterwards does nothing (nor to a later subscription of the pair).
    Connection second = bus.Subscribe<PingSignal>(&a, &Listener::OnPing);
    EXPECT_TRUE(bus.Unsubscribe<PingSignal>(&a, &Listener::OnPing));
    // Same pair as `second` but a new subscription. Releasing `second` must not end it, so a
    // Connection has to identify its own subscription and not just the pair.
    Connection third = bus.Subscribe<PingSignal>(&a, &Listener::OnPing);
    second.Release();
    bus.Fire<PingSignal>();
    // One "a" comes from the first block and one from `third`; the fire between them had no
    // subscriber.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(bus.SubscriberCount<PingSignal>(), 1u);
}

}  // namespace
}  // namespace engine
