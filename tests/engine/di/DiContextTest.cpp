/*
 * Pins the rules of a dependency container: when bindings become objects, in what order these are
 * initialised, ticked, disposed and deleted, and how lookups climb through parent contexts. Most
 * tests bind services that write into a shared journal, build the context and compare the journal
 * with an exact list of events. The journal is declared before the context, so it is destroyed
 * after it and teardown can still write to it. Bindings are made before Build, directly or by
 * installers that Build runs.
 */
#include "engine/di/DiContext.h"

#include "engine/base/FrameLoop.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
namespace {

// What the services did, in order.
struct Journal {
    std::vector<std::string> events;
};

// A service that writes its lifecycle into the journal under its own tag.
class Recorder : public IInitializable, public ITickable, public IDisposable {
public:
    // The body reads the member _tag because the parameter has already been moved from.
    Recorder(Journal& journal, std::string tag) : _journal(journal), _tag(std::move(tag)) {
        _journal.events.push_back("new " + _tag);
    }
    // Deletion is recorded too, so the journal must outlive the service and not just its last
    // call.
    ~Recorder() override { _journal.events.push_back("delete " + _tag); }
    void Initialize() override { _journal.events.push_back("init " + _tag); }
    void Tick() override { _journal.events.push_back("tick " + _tag); }
    void Dispose() override { _journal.events.push_back("dispose " + _tag); }

private:
    Journal& _journal;
    std::string _tag;
};

// Distinct types so each binding is its own service.
struct ServiceA : Recorder {
    explicit ServiceA(Journal& j) : Recorder(j, "A") {}
};
struct ServiceB : Recorder {
    explicit ServiceB(Journal& j) : Recorder(j, "B") {}
    // Set while B is being constructed, so another service can read it to see that B is complete.
    bool constructed = true;
};
struct ServiceC : Recorder {
    explicit ServiceC(Journal& j) : Recorder(j, "C") {}
};

// Keeps the events that start with the prefix, in their original order; "tick" keeps "tick A" and
// drops "dispose A".
std::vector<std::string> Filter(const Journal& journal, const std::string& prefix) {
    std::vector<std::string> result;
    for (const auto& event : journal.events) {
        if (event.rfind(prefix, 0) == 0) {
            result.push_back(event);
        }
    }
    return result;
}

TEST(DiContext, CreatesEagerlyInBindingOrderThenInitializesOnceAllExist) {
    Journal journal;
    DiContext context("Scene");
    context.BindInstance(journal);
    // Deps lists the types to resolve and pass to the constructor. C is bound first so that
    // binding order differs from the order in which the types are declared.
    context.BindSingle<ServiceC>(Deps<Journal>{});
    context.BindSingle<ServiceA>(Deps<Journal>{});
    context.BindSingle<ServiceB>(Deps<Journal>{});
    EXPECT_TRUE(journal.events.empty()) << "binding creates nothing";
    context.Build();
    EXPECT_EQ(context.State(), DiContextState::Ready);
    EXPECT_EQ(journal.events,
              (std::vector<std::string>{"new C", "new A", "new B", "init C", "init A", "init B"}));
}

// Looks at a collaborator bound after it, in Initialize.
struct Observer : IInitializable {
    // Only stores the resolver. Asking for B here would create it early, which is exactly what the
    // test below must not see.
    explicit Observer(Resolver& resolver) : _resolver(resolver) {}
    void Initialize() override {
        // TryResolve returns null for a missing binding where Resolve would throw, so the second
        // half runs only when there is a B.
        sawB = _resolver.TryResolve<ServiceB>() != nullptr &&
               _resolver.Resolve<ServiceB>().constructed;
    }
    Resolver& _resolver;
    bool sawB = false;
};

TEST(DiContext, InitializeSeesServicesBoundLaterAlreadyConstructed) {
    Journal journal;
    DiContext context("Scene");
    context.BindInstance(journal);
    // A factory is written out because Observer wants the resolver itself and not a bound service.
    context.BindSingle<Observer>([](Resolver& r) { return std::make_unique<Observer>(r); });
    context.BindSingle<ServiceB>(Deps<Journal>{});
    context.Build();
    EXPECT_TRUE(context.Resolve<Observer>().sawB);
    // B was created by the eager pass, not pulled forward by Observer's constructor.
    EXPECT_EQ(journal.events.front(), "new B");
}

// Needs B at construction although B is bound after it.
struct NeedsB {
    // Has no lifecycle interface and no destructor that writes, so its creation is its only entry
    // in the journal.
    NeedsB(Journal& journal, ServiceB& b) : b(b) { journal.events.push_back("new NeedsB"); }
    ServiceB& b;
};

TEST(DiContext, AFactoryPullsALaterBindingForwardAndLifecycleFollowsCreation) {
    Journal journal;
    {
        DiContext context("Scene");
        context.BindInstance(journal);
        // Bound first, yet its constructor needs B, so B has to be created in the middle of
        // creating this one. From then on the order of creation counts, not the order of binding.
        context.BindSingle<NeedsB>(Deps<Journal, ServiceB>{});
        context.BindSingle<ServiceB>(Deps<Journal>{});
        context.Build();
        EXPECT_EQ(&context.Resolve<NeedsB>().b, &context.Resolve<ServiceB>());
    }
    // Created before its dependent, so destroyed after it.
    EXPECT_EQ(journal.events,
              (std::vector<std::string>{"new B", "new NeedsB", "init B", "dispose B", "delete B"}));
}

// Declared ahead because each type's constructor takes a reference to the other.
struct CycleX;
struct CycleY {
    explicit CycleY(CycleX&) {}
};
struct CycleX {
    explicit CycleX(CycleY&) {}
};

TEST(DiContext, ACircularDependencyFailsTheBuildNamingTheCycle) {
    DiContext context("Scene");
    context.BindSingle<CycleX>(Deps<CycleY>{});
    context.BindSingle<CycleY>(Deps<CycleX>{});
    try {
        context.Build();
        FAIL() << "no error";
    } catch (const DiError& error) {
        const std::string what = error.what();
        // The chain starts and ends with the same type, so the message shows the whole loop and
        // not just the point where it was noticed.
        EXPECT_NE(what.find("'engine::(anonymous namespace)::CycleX' -> "
                            "'engine::(anonymous namespace)::CycleY' -> "
                            "'engine::(anonymous namespace)::CycleX'"),
                  std::string::npos)
            << what;
    }
    // A failed Build ends the context; it does not go back to a state where more could be bound.
    EXPECT_EQ(context.State(), DiContextState::Disposed);
}

TEST(DiContext, TicksEveryFrameInTheUpdatePhaseUntilDisposed) {
    FrameLoop loop;
    Journal journal;
    DiContext context("Scene", nullptr, &loop);
    context.BindInstance(journal);
    context.BindSingle<ServiceA>(Deps<Journal>{});
    context.BindSingle<ServiceB>(Deps<Journal>{});
    // Added to the loop before Build, yet the services are expected to tick ahead of it in each
    // frame.
    loop.Add(FramePhase::Update, [&] { journal.events.push_back("tick component"); });
    context.Build();
    for (int frame = 0; frame < 3; ++frame) {
        loop.RunFrame(1.0 / 60.0);
    }
    std::vector<std::string> oneFrame{"tick A", "tick B", "tick component"};
    std::vector<std::string> expected;
    for (int frame = 0; frame < 3; ++frame) {
        expected.insert(expected.end(), oneFrame.begin(), oneFrame.end());
    }
    EXPECT_EQ(Filter(journal, "tick"), expected);

    // Disposing must also take the context off the loop, which lives on. The journal is then
    // cleared, so the last frame shows only the component.
    context.Dispose();
    journal.events.clear();
    loop.RunFrame(1.0 / 60.0);
    EXPECT_EQ(journal.events, std::vector<std::string>{"tick component"});
}

TEST(DiContext, AFailingTickIsLoggedAndTheOthersStillTick) {
    struct Failing : ITickable {
        void Tick() override { throw std::runtime_error("sensor lost"); }
    };
    FrameLoop loop;
    Journal journal;
    ScopedLogCapture capture;
    DiContext context("Scene", nullptr, &loop);
    context.BindInstance(journal);
    // Bound ahead of A, so in each frame the exception is thrown before it is A's turn.
    context.BindSingle<Failing>();
    context.BindSingle<ServiceA>(Deps<Journal>{});
    context.Build();
    loop.RunFrame(0.1);
    loop.RunFrame(0.1);
    EXPECT_EQ(Filter(journal, "tick"), (std::vector<std::string>{"tick A", "tick A"}));
    // Two frames give two entries: a service whose tick throws stays registered and is tried again
    // in the next frame.
    EXPECT_EQ(capture.Sink().Count("Tick of 'engine::(anonymous namespace)::"), 2u);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "in context 'Scene' failed: sensor lost"));
}

TEST(DiContext, TicksOnTheCurrentFrameLoopWhenNoneIsGiven) {
    // Never handed to the context; creating the loop is enough to make it the current one.
    FrameLoop loop;
    Journal journal;
    DiContext context("Scene");
    context.BindInstance(journal);
    context.BindSingle<ServiceA>(Deps<Journal>{});
    context.Build();
    loop.RunFrame(0.1);
    loop.RunFrame(0.1);
    EXPECT_EQ(Filter(journal, "tick"), (std::vector<std::string>{"tick A", "tick A"}));
}

TEST(DiContext, DisposesInReverseOrderThenDestroysInReverseOrder) {
    Journal journal;
    {
        DiContext context("Scene");
        context.BindInstance(journal);
        context.BindSingle<ServiceA>(Deps<Journal>{});
        context.BindSingle<ServiceB>(Deps<Journal>{});
        context.BindSingle<ServiceC>(Deps<Journal>{});
        context.Build();
        // Drops the creation and initialisation events, so that only what the end of the scope
        // causes is compared.
        journal.events.clear();
    }
    // All disposals finish before the first deletion, so a service can still reach the others
    // while it is being disposed.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"dispose C", "dispose B", "dispose A",
                                                        "delete C", "delete B", "delete A"}));
}

TEST(DiContext, DisposeIsIdempotentAndLogsAFailingDisposeWithoutStoppingTheOthers) {
    struct Failing : IDisposable {
        void Dispose() override { throw std::runtime_error("socket stuck"); }
    };
    Journal journal;
    ScopedLogCapture capture;
    DiContext context("Scene");
    context.BindInstance(journal);
    // Bound before the failing service and therefore disposed after it, which shows that the
    // exception did not stop the pass.
    context.BindSingle<ServiceA>(Deps<Journal>{});
    context.BindSingle<Failing>();
    context.Build();
    context.Dispose();
    // The second call must do nothing; a repeated pass would add another "dispose A" to the
    // journal.
    context.Dispose();
    EXPECT_EQ(Filter(journal, "dispose"), std::vector<std::string>{"dispose A"});
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "socket stuck"));
    EXPECT_EQ(context.State(), DiContextState::Disposed);
}

struct IGreeter {
    virtual ~IGreeter() = default;
    [[nodiscard]] virtual std::string Greet() const = 0;
};
struct ICounter {
    virtual ~ICounter() = default;
    virtual int Next() = 0;
};
// Two bases with their own vtables, so the interface pointers differ from the object's address.
struct GreeterCounter : IGreeter, ICounter {
    [[nodiscard]] std::string Greet() const override { return "hi"; }
    int Next() override { return ++count; }
    int count = 0;
};

TEST(DiContext, AServiceBoundUnderTwoInterfacesIsOneInstance) {
    DiContext context("Project");
    // The first type is the one created, and the others are further types it can be resolved by.
    context.BindSingle<GreeterCounter, IGreeter, ICounter>();
    context.Build();
    auto& self = context.Resolve<GreeterCounter>();
    EXPECT_EQ(&context.Resolve<IGreeter>(), static_cast<IGreeter*>(&self));
    // The object is cast to the interface before comparing, because this base sits at a different
    // address from the object's own.
    EXPECT_EQ(&context.Resolve<ICounter>(), static_cast<ICounter*>(&self));
    context.Resolve<ICounter>().Next();
    // The call went through the interface and shows up in the concrete object, so no second
    // instance was made.
    EXPECT_EQ(self.count, 1);
    EXPECT_EQ(context.Resolve<IGreeter>().Greet(), "hi");
}

struct OtherGreeter : IGreeter {
    [[nodiscard]] std::string Greet() const override { return "hello"; }
};

TEST(DiContext, ResolveAllFindsEveryBindingOfAnInterfaceChildFirst) {
    DiContext project("Project");
    project.BindSingle<OtherGreeter, IGreeter>();
    project.Build();
    // A child takes its parent as a pointer, and the parent must already be built when the child's
    // own Build runs.
    DiContext scene("Scene", &project);
    scene.BindSingle<GreeterCounter, IGreeter, ICounter>();
    scene.BindSingle<OtherGreeter, IGreeter>();
    scene.Build();

    std::vector<std::string> greetings;
    for (IGreeter* greeter : scene.ResolveAll<IGreeter>()) {
        greetings.push_back(greeter->Greet());
    }
    // The scene's two bindings come first in binding order, then the one from the project.
    EXPECT_EQ(greetings, (std::vector<std::string>{"hi", "hello", "hello"}));
    // The scene binds the interface twice, so a single lookup has no one answer. The project binds
    // it once and resolves it without trouble.
    EXPECT_THROW((void)scene.Resolve<IGreeter>(), DiError) << "ambiguous within one context";
    EXPECT_EQ(&project.Resolve<IGreeter>(), &project.Resolve<OtherGreeter>());
}

TEST(DiContext, AChildResolvesFromItselfThenItsParentChain) {
    Journal journal;
    DiContext project("Project");
    project.BindInstance(journal);
    project.BindSingle<ServiceA>(Deps<Journal>{});
    project.BindSingle<OtherGreeter, IGreeter>();
    project.Build();
    DiContext scene("Creation", &project);
    // The project binds the same interface, but in another context: this one hides it for the
    // scene and for contexts below, without ambiguity.
    scene.BindSingle<GreeterCounter, IGreeter>();
    scene.BindSingle<NeedsB>(Deps<Journal, ServiceB>{});
    scene.BindSingle<ServiceB>(Deps<Journal>{});
    scene.Build();
    // Binds nothing itself, so whatever it resolves comes from the scene or, further up, from the
    // project.
    DiContext nested("Nested", &scene);
    nested.Build();

    EXPECT_EQ(&nested.Resolve<ServiceA>(), &project.Resolve<ServiceA>());
    EXPECT_EQ(&nested.Resolve<ServiceB>(), &scene.Resolve<ServiceB>());
    EXPECT_EQ(nested.Resolve<IGreeter>().Greet(), "hi") << "the nearest binding wins";
    EXPECT_EQ(project.TryResolve<ServiceB>(), nullptr) << "a parent never sees its children";
}

TEST(DiContext, ParentDisposalComesAfterItsChildren) {
    Journal journal;
    // Held by pointer so that it can be destroyed while its two children are still in scope.
    auto project = std::make_unique<DiContext>("Project");
    project->BindInstance(journal);
    project->BindSingle<ServiceA>(Deps<Journal>{});
    project->Build();
    DiContext first("First", project.get());
    first.BindSingle<ServiceB>(Deps<Journal>{});
    first.Build();
    DiContext second("Second", project.get());
    second.BindSingle<ServiceC>(Deps<Journal>{});
    second.Build();
    journal.events.clear();

    project.reset();  // the parent ends first: its live children end before it, newest first
    EXPECT_EQ(journal.events, (std::vector<std::string>{"dispose C", "delete C", "dispose B",
                                                        "delete B", "dispose A", "delete A"}));
    EXPECT_EQ(first.State(), DiContextState::Disposed);
    // The link is cleared because the child objects outlive their parent here and must not reach
    // for it when they are destroyed later.
    EXPECT_EQ(first.Parent(), nullptr);
    EXPECT_THROW((void)first.Resolve<ServiceB>(), DiError);
}

TEST(DiContext, AChildNeedsABuiltParent) {
    DiContext project("Project");
    DiContext scene("Scene", &project);
    // The parent has been created but not built, and that alone makes the child's Build fail.
    EXPECT_THROW(scene.Build(), DiError);
}

struct IMissing {
    virtual ~IMissing() = default;
};
struct NeedsMissing {
    explicit NeedsMissing(IMissing&) {}
};
struct NeedsNeedsMissing {
    explicit NeedsNeedsMissing(NeedsMissing&) {}
};

TEST(DiContext, AMissingBindingNamesTheType) {
    DiContext project("Project");
    // An empty context is still built, since the child below requires a built parent.
    project.Build();
    DiContext scene("Creation", &project);
    scene.Build();
    try {
        (void)scene.Resolve<IMissing>();
        FAIL() << "no error";
    } catch (const MissingBindingError& error) {
        EXPECT_EQ(error.TypeName(), "engine::(anonymous namespace)::IMissing");
        // The text is compared whole: it names the context that was asked and then the parents
        // that were searched.
        EXPECT_STREQ(error.what(),
                     "No binding of 'engine::(anonymous namespace)::IMissing' in context "
                     "'Creation' or its parents 'Project'");
    }
    // The same missing type is no error here; null is the answer.
    EXPECT_EQ(scene.TryResolve<IMissing>(), nullptr);
}

TEST(DiContext, AFactoryHittingAMissingBindingFailsTheContextWithThatName) {
    Journal journal;
    DiContext context("Creation");
    context.BindInstance(journal);
    context.BindSingle<ServiceA>(Deps<Journal>{});
    // Needs the type bound after it, which in turn needs an interface nobody binds. The failure
    // arises two levels down, after A exists and before B is reached.
    context.BindSingle<NeedsNeedsMissing>(Deps<NeedsMissing>{});
    context.BindSingle<NeedsMissing>(Deps<IMissing>{});
    context.BindSingle<ServiceB>(Deps<Journal>{});
    try {
        context.Build();
        FAIL() << "no error";
    } catch (const MissingBindingError& error) {
        // The error names the type that is really missing and not the service whose creation led
        // there; the chain follows in the message.
        EXPECT_EQ(error.TypeName(), "engine::(anonymous namespace)::IMissing");
        EXPECT_NE(std::string(error.what())
                      .find("(needed to create 'engine::(anonymous namespace)::NeedsMissing' for "
                            "'engine::(anonymous namespace)::NeedsNeedsMissing')"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(context.State(), DiContextState::Disposed);
    // What was made is ended; nothing was initialised, so nothing is disposed.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"new A", "delete A"}));
}

TEST(DiContext, LazyBindingsAreMadeOnFirstRequestAndInitializedAtOnce) {
    Journal journal;
    {
        DiContext context("Project");
        context.BindInstance(journal);
        // Bound first but left out of the eager pass, so after Build the journal holds only B.
        context.BindSingle<ServiceA>(Deps<Journal>{}).Lazy();
        context.BindSingle<ServiceB>(Deps<Journal>{});
        context.Build();
        EXPECT_EQ(journal.events, (std::vector<std::string>{"new B", "init B"}));
        // Build is already over, so this request has to both create and initialise A; the second
        // request returns the same object.
        auto& a = context.Resolve<ServiceA>();
        EXPECT_EQ(&context.Resolve<ServiceA>(), &a);
        EXPECT_EQ(journal.events, (std::vector<std::string>{"new B", "init B", "new A", "init A"}));
        journal.events.clear();
    }
    // A was bound first but created last, so it is the first to be disposed and deleted.
    EXPECT_EQ(journal.events,
              (std::vector<std::string>{"dispose A", "dispose B", "delete A", "delete B"}));
}

class OrderInstaller : public Installer {
public:
    OrderInstaller(std::vector<std::string>& order, std::string tag, Installer* nested = nullptr)
        : _order(order), _tag(std::move(tag)), _nested(nested) {}
    // Records its own tag before installing the nested one, so the list shows the nested installer
    // running in the middle of the outer one.
    void InstallBindings(DiContext& context) override {
        _order.push_back(_tag);
        if (_nested != nullptr) {
            context.Install(*_nested);
        }
    }

private:
    std::vector<std::string>& _order;
    std::string _tag;
    // Not owned; it has to stay alive until Build has run the installer that points to it.
    Installer* _nested;
};

TEST(DiContext, RunsItsInstallersInOrderWithNestedInstallsInPlace) {
    std::vector<std::string> order;
    OrderInstaller signals(order, "signals");
    DiContext context("Project");
    context.AddInstaller<OrderInstaller>(order, "core", &signals);
    context.AddInstaller<OrderInstaller>(order, "analytics");
    // Adding an installer only queues it. Its bindings are made when Build runs.
    EXPECT_TRUE(order.empty());
    context.Build();
    EXPECT_EQ(order, (std::vector<std::string>{"core", "signals", "analytics"}));
    EXPECT_THROW(context.BindSingle<OtherGreeter>(), DiError) << "bindings close with Build";
}

TEST(DiContext, BoundInstancesAreOwnedOnlyWhenHandedOver) {
    Journal journal;
    // Lives outside the scope of the context, so it still exists when the journal is compared and
    // no "delete A" has been written.
    ServiceA external(journal);
    {
        DiContext context("Project");
        context.BindInstance(journal);
        context.BindInstance(external);
        // Passing a unique_ptr hands the service over, and the returned reference keeps it
        // reachable for the caller.
        auto& owned = context.BindInstance(std::make_unique<ServiceB>(journal));
        context.Build();
        EXPECT_EQ(&context.Resolve<ServiceB>(), &owned);
        EXPECT_EQ(&context.Resolve<ServiceA>(), &external);
        journal.events.clear();
    }
    // Both get the lifecycle; only the handed-over one is deleted.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"dispose B", "dispose A", "delete B"}));
}

TEST(DiContext, AFactoryFindingNothingFailsTheBuild) {
    DiContext context("Scene");
    // The return type is spelled out because a bare nullptr would give the lambda a type that does
    // not name the service.
    context.BindSingle<OtherGreeter, IGreeter>([](Resolver&) -> OtherGreeter* { return nullptr; });
    try {
        context.Build();
        FAIL() << "no error";
    } catch (const DiError& error) {
        // Looks only for the type's name, so the rest of the wording may change.
        EXPECT_NE(std::string(error.what()).find("OtherGreeter"), std::string::npos);
    }
}

TEST(DiContext, AFactoryMayLendAnInstanceItDoesNotOwn) {
    OtherGreeter component;  // stands for a component that lives on a scene object
    {
        DiContext context("Scene");
        // The reference in the return type matters: without it the lambda would return a copy, and
        // the context would not hand out the component itself.
        context.BindSingle<OtherGreeter, IGreeter>(
            [&](Resolver&) -> OtherGreeter& { return component; });
        context.Build();
        EXPECT_EQ(&context.Resolve<IGreeter>(), &component);
    }
    EXPECT_EQ(component.Greet(), "hello");  // still alive: the context did not delete it
}

}  // namespace
}  // namespace engine
