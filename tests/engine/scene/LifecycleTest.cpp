/*
 * Pins the order of component lifecycle calls by comparing a shared string log with an expected
 * list. The tests build small hierarchies of GameObjects carrying Recorder components, drive
 * frames with Step and empty the log between phases, so an expectation covers only what happened
 * since the log was last emptied. Recorder hooks let a test change the scene from inside a
 * callback, in the middle of the engine's walk over the components. Where whole lists are
 * compared, one extra, missing or swapped call fails the test.
 */
#include "SceneTestSupport.h"

#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace engine::testing {
namespace {

using SceneLifecycle = SceneTest;

// One world lives through all the blocks, so each depends on the state the previous one left. In
// particular, the order in which components get enabled decides the Update order expected later.
TEST_F(SceneLifecycle, ExactOrderAcrossCreationActivationFramesDeactivationAndDestruction) {
    auto a = GameObject::Create("A");
    auto a1 = a->AddComponent<Recorder>(log, "a1");
    auto c = GameObject::Create("C", *a);
    auto c1 = c->AddComponent<Recorder>(log, "c1");
    // Created inactive: nothing until its first activation.
    auto b = GameObject::Create("B");
    b->SetActive(false);
    auto b1 = b->AddComponent<Recorder>(log, "b1");
    auto b2 = b->AddComponent<Recorder>(log, "b2");
    b2->SetEnabled(false);
    // No frame has run yet, so AddComponent itself calls Awake and OnEnable on an active object.
    // Start waits for the first Step.
    EXPECT_EQ(TakeLog(), (CallLog{"a1.Awake", "a1.OnEnable", "c1.Awake", "c1.OnEnable"}));

    Step();
    // The phases are walked one after another over all components, not object by object: both
    // Starts, then both Updates, then both LateUpdates.
    EXPECT_EQ(TakeLog(), (CallLog{"a1.Start", "c1.Start", "a1.Update", "c1.Update", "a1.LateUpdate",
                                  "c1.LateUpdate"}));

    // A disabled component is awoken with its object but neither enabled nor started.
    b->SetActive(true);
    EXPECT_EQ(TakeLog(), (CallLog{"b1.Awake", "b1.OnEnable", "b2.Awake"}));
    Step();
    // Only b1 is new here, so only b1 gets Start, and it updates behind a1 and c1, which were
    // enabled before it.
    EXPECT_EQ(TakeLog(), (CallLog{"b1.Start", "a1.Update", "c1.Update", "b1.Update",
                                  "a1.LateUpdate", "c1.LateUpdate", "b1.LateUpdate"}));

    // Deactivating a parent disables its children's components too, parent first.
    a->SetActive(false);
    // The child's own flag is untouched and only its state in the hierarchy changes. That is why c
    // comes back by itself when a is activated again.
    EXPECT_TRUE(c->ActiveSelf());
    EXPECT_FALSE(c->ActiveInHierarchy());
    EXPECT_EQ(TakeLog(), (CallLog{"a1.OnDisable", "c1.OnDisable"}));
    Step();
    EXPECT_EQ(TakeLog(), (CallLog{"b1.Update", "b1.LateUpdate"}));

    // Activating a puts a1 and c1 behind b1 in the update order, toggling c1 moves it to the end
    // again, and b2 joins last. The order becomes b1, a1, c1, b2.
    a->SetActive(true);
    c1->SetEnabled(false);
    c1->SetEnabled(true);
    b2->SetEnabled(true);
    EXPECT_EQ(TakeLog(), (CallLog{"a1.OnEnable", "c1.OnEnable", "c1.OnDisable", "c1.OnEnable",
                                  "b2.OnEnable"}));
    // Updates follow the order components became enabled; Start only once, and for b2 now.
    Step();
    EXPECT_EQ(TakeLog(),
              (CallLog{"b2.Start", "b1.Update", "a1.Update", "c1.Update", "b2.Update",
                       "b1.LateUpdate", "a1.LateUpdate", "c1.LateUpdate", "b2.LateUpdate"}));

    // Destroy waits for the end of the frame: the object still updates in this frame.
    Object::Destroy(a);
    EXPECT_TRUE(a);
    Step();
    // The whole subtree is disabled before any of it is destroyed: a1 and c1 both get OnDisable
    // ahead of the first OnDestroy.
    EXPECT_EQ(TakeLog(),
              (CallLog{"b1.Update", "a1.Update", "c1.Update", "b2.Update", "b1.LateUpdate",
                       "a1.LateUpdate", "c1.LateUpdate", "b2.LateUpdate", "a1.OnDisable",
                       "c1.OnDisable", "a1.OnDestroy", "c1.OnDestroy"}));
    EXPECT_FALSE(a);
    EXPECT_FALSE(c);
    EXPECT_FALSE(a1);
    EXPECT_FALSE(c1);

    // Destroying an inactive object: its components were disabled already, so only OnDestroy.
    b->SetActive(false);
    EXPECT_EQ(TakeLog(), (CallLog{"b1.OnDisable", "b2.OnDisable"}));
    Object::DestroyImmediate(b);
    EXPECT_EQ(TakeLog(), (CallLog{"b1.OnDestroy", "b2.OnDestroy"}));
    // a and c went at the end of the frame above and b just now, so nothing is left in the world.
    EXPECT_EQ(world.ObjectCount(), 0);
}

// The child is inactive through its parent although its own flag is true, so its component is
// never awoken. Without an Awake, destruction brings neither OnDisable nor OnDestroy.
TEST_F(SceneLifecycle, ObjectNeverActivatedGetsNoCallbacksAtAll) {
    auto parent = GameObject::Create("Parent");
    parent->SetActive(false);
    auto child = GameObject::Create("Child", *parent);
    child->AddComponent<Recorder>(log, "x");
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
    Step();
    Object::DestroyImmediate(parent);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(child);
}

TEST_F(SceneLifecycle, ReparentingUnderAnInactiveParentDisablesAndBackEnables) {
    auto off = GameObject::Create("Off");
    off->SetActive(false);
    auto on = GameObject::Create("On");
    auto mover = GameObject::Create("Mover");
    mover->AddComponent<Recorder>(log, "m");
    mover->GetTransform().SetParent(&off->GetTransform());
    mover->GetTransform().SetParent(&on->GetTransform());
    // SetParent applies the change of activity before it returns, as no frame runs here. Awake
    // comes once only, however often the object is disabled and enabled.
    EXPECT_EQ(TakeLog(), (CallLog{"m.Awake", "m.OnEnable", "m.OnDisable", "m.OnEnable"}));
}

TEST_F(SceneLifecycle, HandleToComponentDestroyedDuringAFrameStaysValidUntilTheFrameEnds) {
    auto target = GameObject::Create("Target");
    Handle<Recorder> doomed = target->AddComponent<Recorder>(log, "doomed");
    auto driver = GameObject::Create("Driver");
    auto killer = driver->AddComponent<Recorder>(log, "killer");
    auto probe = driver->AddComponent<Recorder>(log, "probe");
    Step();
    // Drops the Awake, OnEnable and Start calls, so that the expected list holds the second frame
    // alone.
    log.clear();

    bool validInLateUpdate = false;
    // doomed updates ahead of killer, so it has had its Update when the request is made. probe
    // then looks at it in the LateUpdate phase of the same frame.
    killer->onUpdate = [&] { Object::Destroy(doomed); };
    probe->onLateUpdate = [&] {
        validInLateUpdate = doomed.IsValid() && doomed->IsActiveAndEnabled();
    };
    Step();
    EXPECT_TRUE(validInLateUpdate);
    EXPECT_FALSE(doomed);
    EXPECT_EQ(doomed.Get(), nullptr);
    // Once the frame is over, using the handle through the arrow throws, while Get and the bool
    // test merely report that the component is gone.
    EXPECT_THROW((void)doomed->Enabled(), MissingReferenceError);
    // The object keeps living without the component.
    EXPECT_TRUE(target);
    EXPECT_FALSE(target->GetComponent<Recorder>());
    CallLog expected{"doomed.Update",     "killer.Update",     "probe.Update",
                     "doomed.LateUpdate", "killer.LateUpdate", "probe.LateUpdate",
                     "doomed.OnDisable",  "doomed.OnDestroy"};
    EXPECT_EQ(TakeLog(), expected);
}

TEST_F(SceneLifecycle, ComponentAddedDuringUpdateStartsBeforeItsFirstUpdateNextFrame) {
    auto host = GameObject::Create("Host");
    auto spawner = host->AddComponent<Recorder>(log, "spawner");
    Step();
    log.clear();
    spawner->onUpdate = [&] {
        // Makes the hook fire once. Record runs a copy of it, so this assignment does not destroy
        // the lambda being executed.
        spawner->onUpdate = nullptr;
        auto spawned = GameObject::Create("Spawned");
        spawned->AddComponent<Recorder>(log, "new");
        host->AddComponent<Recorder>(log, "sibling");
    };
    Step();
    // Awake and OnEnable run inside the spawner's Update, but neither new component gets a
    // LateUpdate in this frame, having had no Start yet.
    EXPECT_EQ(TakeLog(), (CallLog{"spawner.Update", "new.Awake", "new.OnEnable", "sibling.Awake",
                                  "sibling.OnEnable", "spawner.LateUpdate"}));
    Step();
    EXPECT_EQ(TakeLog(), (CallLog{"new.Start", "sibling.Start", "spawner.Update", "new.Update",
                                  "sibling.Update", "spawner.LateUpdate", "new.LateUpdate",
                                  "sibling.LateUpdate"}));
}

// The components update in the order actor, victim, witness, so what actor does to them hits
// either the entry being run or one still ahead in the walk.
TEST_F(SceneLifecycle, StructuralChangesDuringTheUpdateWalkAreSafe) {
    auto first = GameObject::Create("First");
    auto actor = first->AddComponent<Recorder>(log, "actor");
    auto second = GameObject::Create("Second");
    auto victim = second->AddComponent<Recorder>(log, "victim");
    auto third = GameObject::Create("Third");
    auto witness = third->AddComponent<Recorder>(log, "witness");
    auto child = GameObject::Create("Child", *third);
    Step();
    log.clear();

    actor->onUpdate = [&] {
        actor->onUpdate = nullptr;
        Object::DestroyImmediate(second);                   // later in the walk: skipped at once
        child->GetTransform().SetParent(&first->GetTransform());  // re-parent mid-walk
        third->SetActive(false);                            // disable a later component
        third->SetActive(true);                             // ...and back: joins next frame
        // The running hook is Record's local copy, so it does not vanish together with the
        // component's own onUpdate member.
        Object::DestroyImmediate(actor);                    // itself, while running
    };
    Step();
    EXPECT_EQ(TakeLog(),
              (CallLog{"actor.Update", "victim.OnDisable", "victim.OnDestroy", "witness.OnDisable",
                       "witness.OnEnable", "actor.OnDisable", "actor.OnDestroy",
                       // re-enabled before the LateUpdate walk began, so it joins that one
                       "witness.LateUpdate"}));
    EXPECT_FALSE(second);
    EXPECT_FALSE(victim);
    EXPECT_FALSE(actor);
    EXPECT_EQ(child->GetTransform().Parent(), &first->GetTransform());
    Step();
    EXPECT_EQ(TakeLog(), (CallLog{"witness.Update", "witness.LateUpdate"}));
}

TEST_F(SceneLifecycle, DestroyedObjectTakesItsChildrenAndDelayedDestroyWaitsForGameTime) {
    auto parent = GameObject::Create("Parent");
    auto child = GameObject::Create("Child", *parent);
    auto grandChild = GameObject::Create("GrandChild", *child);
    // The first Step uses up 0.5 s of the delay and the second the full 1.0 s, so the objects
    // outlive the first frame and are gone after the second.
    Object::Destroy(parent, 1.0f);  // frames are 0.5 s long
    Step();
    EXPECT_TRUE(grandChild);
    Step();
    EXPECT_FALSE(parent);
    EXPECT_FALSE(child);
    EXPECT_FALSE(grandChild);
    EXPECT_EQ(world.ObjectCount(), 0);
}

TEST_F(SceneLifecycle, ExceptionInACallbackIsLoggedAndTheWalkGoesOn) {
    ScopedLogCapture capture;
    auto object = GameObject::Create("Thrower");
    auto thrower = object->AddComponent<Recorder>(log, "thrower");
    // Created after the thrower, so its Update comes later in the same walk and shows that the
    // exception did not end it.
    auto next = GameObject::Create("Next")->AddComponent<Recorder>(log, "next");
    thrower->onUpdate = [] { throw std::runtime_error("boom"); };
    Step();
    EXPECT_TRUE(capture.Contains(LogLevel::Error,
                                 "Update of engine::testing::Recorder on 'Thrower' threw: boom"));
    EXPECT_NE(std::find(log.begin(), log.end(), "next.Update"), log.end());
}

TEST_F(SceneLifecycle, TransformCannotBeRemovedOrDestroyed) {
    ScopedLogCapture capture;
    auto object = GameObject::Create("Solid");
    object->RemoveComponent(object->GetTransform());
    Object::DestroyImmediate(&object->GetTransform());
    Object::Destroy(&object->GetTransform());
    // Gives the deferred Destroy request a frame end at which it could take effect, before the
    // Transform is looked up.
    Step();
    EXPECT_TRUE(object->GetComponent<Transform>());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Transform of 'Solid' cannot be"));
}

TEST_F(SceneLifecycle, WorldTeardownDisablesAndDestroysEverything) {
    // Declared outside the block because the recorder writes OnDisable and OnDestroy into it while
    // its world is torn down.
    CallLog outer;
    {
        FrameLoop otherLoop{[] { return 0.0; }};
        auto other = std::make_unique<World>(otherLoop);
        EXPECT_EQ(World::Current(), other.get());
        // Create puts the object into the current world, which is the newer one until it is reset;
        // the fixture's world then becomes current again. No frame runs, so the log shows no
        // Start.
        GameObject::Create("Kept")->AddComponent<Recorder>(outer, "k");
        other.reset();
        EXPECT_EQ(World::Current(), &world);
    }
    EXPECT_EQ(outer, (CallLog{"k.Awake", "k.OnEnable", "k.OnDisable", "k.OnDestroy"}));
}

TEST_F(SceneLifecycle, ComponentCannotBeAddedWhileItsObjectIsBeingDestroyed) {
    ScopedLogCapture capture;
    auto object = GameObject::Create("Going");
    auto recorder = object->AddComponent<Recorder>(log, "r");
    Handle<Recorder> late;
    // Runs from inside the object's own destruction. The attempt leaves the handle empty and logs
    // an error naming the object.
    recorder->onDestroy = [&] { late = object->AddComponent<Recorder>(log, "late"); };
    Object::DestroyImmediate(object);
    EXPECT_FALSE(late);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Cannot add a component to 'Going'"));
}

}  // namespace
}  // namespace engine::testing
