// The view shell's small components and the flow-graph loader, against a real asset catalogue.

#include "ViewShellTestSupport.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/InjectGameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/LocalizationTable.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/View.h"
#include "module/ui/BottomSafeAreaFill.h"
#include "module/ui/DelayedEnable.h"
#include "module/ui/ForceEditorLocalizationLanguage.h"
#include "module/ui/InitViewGraphBehaviour.h"
#include "platform/audio/RecordingAudioPlayer.h"
#include "module/ui/Rotate.h"
#include "module/ui/SoundManager.h"

#include <functional>
#include <memory>

namespace trelk::testing {
namespace {

using ComponentsTest = ViewShellTest;

// The fill covers the strip between the screen's bottom and the safe area. A safe area starting at
// y 100 on the 2000 high screen gives an upper anchor of 0.05 and a fill 100 high; one starting at
// 0 leaves no height.
TEST_F(ComponentsTest, ASafeAreaAtTheScreensBottomLeavesTheFillEmpty) {
    struct Case {
        engine::Rect safeArea;
        engine::Vector2 anchorMax;
        float fillHeight;
    };
    const Case cases[] = {
        {engine::Rect(0, 0, 1000, 1900), {1.0f, 0.0f}, 0.0f},
        {engine::Rect(0, 100, 1000, 1800), {1.0f, 0.05f}, 100.0f},
    };
    for (const Case& c : cases) {
        engine::Handle<engine::GameObject> object = UiObject("Fill");
        engine::RectTransform& rect = *object->GetComponent<engine::RectTransform>();
        // Deliberately unlike the expected layout, so the checks below show that the component
        // resets position and size as well as the anchors.
        rect.SetAnchors({0, 0}, {0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition({5, 7});
        rect.SetSizeDelta({300, 300});
        BottomSafeAreaFill& fill = *object->AddComponent<BottomSafeAreaFill>();
        // Setting the source applies it at once; neither Refresh nor a frame is needed before the
        // checks. The case is captured by copy, so the source does not depend on the loop
        // variable.
        fill.SetSafeAreaSource([c] { return c.safeArea; });
        EXPECT_EQ(rect.AnchorMax(), c.anchorMax);
        EXPECT_EQ(rect.AnchoredPosition(), engine::Vector2(0, 0));
        EXPECT_EQ(rect.SizeDelta(), engine::Vector2(0, 0));
        EXPECT_FLOAT_EQ(rect.GetScreenRect().height, c.fillHeight);
        EXPECT_FLOAT_EQ(rect.GetScreenRect().y, 0.0f);
        // Makes sure an area was recorded before the next line dereferences it.
        ASSERT_TRUE(fill.LastSafeArea().has_value());
        EXPECT_EQ(*fill.LastSafeArea(), c.safeArea);
        engine::Object::DestroyImmediate(object);
    }
}

TEST_F(ComponentsTest, TheSafeAreaFillReappliesOnlyOnAChangeOrWhenForced) {
    engine::Handle<engine::GameObject> object = UiObject("Fill");
    engine::RectTransform& rect = *object->GetComponent<engine::RectTransform>();
    engine::Rect area(0, 100, 1000, 1800);
    BottomSafeAreaFill& fill = *object->AddComponent<BottomSafeAreaFill>();
    // Captured by reference, so a later assignment to area is what the next Refresh reads.
    fill.SetSafeAreaSource([&area] { return area; });
    // Acts as a marker: a Refresh that reapplies the layout puts the size back to zero, and one
    // that skips it leaves 10 by 10.
    rect.SetSizeDelta({10, 10});
    fill.Refresh();
    EXPECT_EQ(rect.SizeDelta(), engine::Vector2(10, 10)) << "same area: nothing changes";
    // The area is still the same, so only the force flag can cause this reset.
    fill.SetForceUpdate(true);
    fill.Refresh();
    EXPECT_EQ(rect.SizeDelta(), engine::Vector2(0, 0));
    fill.SetForceUpdate(false);
    // The bottom moves to 200, and 200 / 2000 gives the new anchor of 0.1 without forcing.
    area = engine::Rect(0, 200, 1000, 1700);
    fill.Refresh();
    EXPECT_FLOAT_EQ(rect.AnchorMax().y, 0.1f);
}

TEST_F(ComponentsTest, DelayedEnableActivatesItsObjectsAfterTheDelay) {
    engine::Handle<engine::GameObject> first = engine::GameObject::Create("First");
    engine::Handle<engine::GameObject> second = engine::GameObject::Create("Second");
    // Both targets start inactive while their owner is active, so the component's own timer is
    // what turns them on.
    first->SetActive(false);
    second->SetActive(false);
    engine::Handle<engine::GameObject> owner = engine::GameObject::Create("Owner");
    DelayedEnable& delayed = *owner->AddComponent<DelayedEnable>();
    delayed.enableDelay = 0.5f;
    delayed.AddObject(*first);
    delayed.AddObject(*second);
    Step(5);  // Start in the first frame, then 0.4 s
    EXPECT_FALSE(first->ActiveSelf());
    // The sixth frame completes the 0.5 s, and both objects come on in that same frame.
    Step(1);
    EXPECT_TRUE(first->ActiveSelf());
    EXPECT_TRUE(second->ActiveSelf());
}

TEST_F(ComponentsTest, DestroyingDelayedEnableCancelsIt) {
    engine::Handle<engine::GameObject> target = engine::GameObject::Create("Target");
    target->SetActive(false);
    engine::Handle<engine::GameObject> owner = engine::GameObject::Create("Owner");
    owner->AddComponent<DelayedEnable>()->AddObject(*target);
    // The component starts in the first frame, so by now it is waiting and the destruction
    // interrupts a pending delay.
    Step(2);
    engine::Object::DestroyImmediate(owner);
    // Two seconds of frames give a wait that survived its owner time to show itself.
    Step(20);
    EXPECT_FALSE(target->ActiveSelf());
}

TEST_F(ComponentsTest, RotateTurnsAboutItsOwnAxisBySpeedTimesFrameTime) {
    engine::Handle<engine::GameObject> object = engine::GameObject::Create("Spinner");
    // Tilted by 90 degrees, so the object's own up differs from the world's and turning about the
    // wrong one gives another result.
    object->GetTransform().SetRotation(engine::Quaternion::Euler(90, 0, 0));
    Rotate& rotate = *object->AddComponent<Rotate>();
    rotate.axis = engine::Vector3::Up();
    rotate.rotationSpeed = 90.0f;
    Step(5);  // 0.5 s: 45 degrees about the object's own up
    // 90 degrees per second for 0.5 s makes 45. The turn is multiplied on the right, which applies
    // it in the object's own space.
    const engine::Quaternion expected = engine::Quaternion::Euler(90, 0, 0) *
                                        engine::Quaternion::AngleAxis(45, engine::Vector3::Up());
    EXPECT_TRUE(engine::SameRotation(object->GetTransform().Rotation(), expected, 1e-3f));
}

TEST_F(ComponentsTest, TheSoundManagerPlaysThePlacementClipOnceOnItsOwnSource) {
    engine::DiContext context("Scene", nullptr, &runtime.Loop());
    // Bound under the interface as well as its own type, so the sound manager can ask for any
    // audio player while the test keeps a reference to the recording one.
    platform::RecordingAudioPlayer& player =
        context.BindInstance<platform::RecordingAudioPlayer, platform::IAudioPlayer>(
            std::make_unique<platform::RecordingAudioPlayer>());
    context.Build();
    engine::Handle<engine::GameObject> object = engine::GameObject::Create("Sounds");
    SoundManager& sounds = *object->AddComponent<SoundManager>();
    // The source exists as soon as the component is added, before anything is injected.
    ASSERT_TRUE(sounds.GetAudioSource());
    EXPECT_FALSE(sounds.GetAudioSource()->Loop());
    sounds.SetContentPlacementSfx("Pop");
    // The player comes from the context, so injection has to come before the first sound is
    // played.
    engine::InjectGameObject(context, *object);
    sounds.PlayContentPlacementSfx();
    ASSERT_EQ(player.Played().size(), 1u);
    EXPECT_EQ(player.Played()[0].Clip, "Pop");
    EXPECT_FALSE(player.Played()[0].Loop);
    // The recorded source carries the name of the manager's object, which shows that the clip was
    // played on its own source.
    EXPECT_EQ(player.Played()[0].Source, "Sounds");
}

TEST_F(ComponentsTest, ForcingALanguageTheTableLacksLogsTheError) {
    engine::LocalizationTable table;
    table.SetText("English", "Next", "Next");
    table.SetText("German", "Next", "Weiter");
    engine::Handle<engine::GameObject> object = engine::GameObject::Create("Language");
    ForceEditorLocalizationLanguage& force =
        *object->AddComponent<ForceEditorLocalizationLanguage>();
    force.SetTable(&table);
    force.language = "German";
    EXPECT_TRUE(force.ForceLanguage());
    EXPECT_EQ(table.CurrentLanguage(), "German");
    // Capturing starts after the successful change, so the error checked below belongs to the
    // failing one.
    engine::ScopedLogCapture logs;
    force.language = "Klingon";
    EXPECT_FALSE(force.ForceLanguage());
    // A refused language leaves the previous choice in force.
    EXPECT_EQ(table.CurrentLanguage(), "German");
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                              "Could not find Klingon language in the localization system"));
}

// The flow-graph loader over a catalogue folder with one good graph, one that is JSON but not a
// graph, and one file that is not JSON.
class GraphLoaderTest : public ViewShellTest {
protected:
    // Writes the pack first, since the catalogue is then opened on that folder. File paths in
    // catalog.json are relative to the pack, and its keys are the names that the tests pass as
    // graph references.
    GraphLoaderTest() {
        WriteFile("pack/graphs/good.json", R"({
            "start": "Init",
            "states": {
              "Init": {"show": ["InitView"], "on": {"AppInitComplete": "Scanning"}},
              "Scanning": {"show": ["ScanningView"], "hide": ["InitView"]}
            }})");
        // Valid JSON with a number where the states belong: it loads, but the controller refuses
        // it.
        WriteFile("pack/graphs/notagraph.json", R"({"states": 3})");
        // Ends in the middle of a value, so parsing fails and the load itself does not succeed.
        WriteFile("pack/graphs/broken.json", R"({"start": )");
        WriteFile("pack/catalog.json", R"({"format": 1, "entries": [
            {"key": "GoodGraph", "type": "json", "file": "graphs/good.json"},
            {"key": "NotAGraph", "type": "json", "file": "graphs/notagraph.json"},
            {"key": "BrokenGraph", "type": "json", "file": "graphs/broken.json"}]})");
        catalog = std::make_unique<engine::AssetCatalog>(
            engine::AssetCatalogSettings{folder / "pack", {}, {}});
        // Bound by reference: the catalogue stays owned by the fixture, which lets a test replace
        // it.
        context.BindInstance(*catalog);
        context.Build();
    }
    ~GraphLoaderTest() override {
        // Scene objects go before the catalogue they loaded from.
        for (const char* name : {"Graph", "GraphController - Main"}) {
            // Several objects can share a name, so the search repeats until it finds none. The
            // removal has to be immediate, because an object destroyed later would be found again
            // and the loop would not end.
            while (auto object = engine::World::Current()->Find(name)) {
                engine::Object::DestroyImmediate(object);
            }
        }
        // Comes after the scene objects are gone and before the members are destroyed, the context
        // first and the catalogue after it.
        context.Dispose();
    }

    // Loads run on workers, so frames are stepped until they finish in real time.
    bool RunUntil(const std::function<bool()>& done) { return runtime.RunUntil(done, 50'000'000); }

    // Built as scene data is: inactive, fields set, then activated (created). Nothing is
    // injected: the behaviour starts its load by itself.
    engine::Handle<InitViewGraphBehaviour> Behaviour(const std::string& key, bool addToSelf) {
        engine::Handle<engine::GameObject> object = engine::GameObject::Create("Graph");
        object->SetActive(false);
        engine::Handle<InitViewGraphBehaviour> behaviour =
            object->AddComponent<InitViewGraphBehaviour>();
        behaviour->Initializer().GraphReference.Key = key;
        behaviour->Initializer().ControllerName = "Main";
        behaviour->Initializer().AddToSelf = addToSelf;
        // Activation starts the load with the fields as they are at that moment, so it has to come
        // after all of them are set.
        object->SetActive(true);
        return behaviour;
    }

    // Declared before the catalogue and the context and so destroyed after them, which keeps
    // messages from their teardown captured too.
    engine::ScopedLogCapture logs;
    std::unique_ptr<engine::AssetCatalog> catalog;
    engine::DiContext context{"Scene", nullptr, &runtime.Loop()};
};

TEST_F(GraphLoaderTest, NoGraphReferenceCreatesNoController) {
    // None of these keys counts as a reference, so not even an inactive controller is created. A
    // well-formed key that the catalogue lacks is handled differently: there the controller exists
    // and stays inactive.
    for (const char* key : {"", "bad key", "Sheet[x]"}) {
        engine::Handle<InitViewGraphBehaviour> behaviour = Behaviour(key, true);
        Step(3);
        EXPECT_FALSE(behaviour->Initializer().Controller()) << key;
        EXPECT_FALSE(engine::World::Current()->Find("GraphController - Main")) << key;
        EXPECT_FALSE(engine::FlowGraphController::Find("Main")) << key;
    }
}

TEST_F(GraphLoaderTest, ALoadedGraphStartsAndMovesOnEvents) {
    // The views carry the names used in the graph's show and hide lists, which is how its states
    // reach them.
    engine::Handle<engine::GameObject> initView = UiObject("InitView");
    initView->AddComponent<engine::View>();
    engine::Handle<engine::GameObject> scanning = UiObject("ScanningView");
    scanning->AddComponent<engine::View>();
    engine::Handle<InitViewGraphBehaviour> behaviour = Behaviour("GoodGraph", true);
    // The controller is created during activation and is available before the graph has loaded.
    engine::Handle<engine::FlowGraphController> controller = behaviour->Initializer().Controller();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetGameObject().Name(), "GraphController - Main");
    EXPECT_EQ(controller->GetTransform().Parent(), &behaviour->GetTransform());
    // The load finishes in real time on a worker, so a fixed number of steps would not be reliable
    // here.
    ASSERT_TRUE(RunUntil([&] { return controller->HasStarted(); }));
    EXPECT_EQ(controller->CurrentState(), "Init");
    EXPECT_TRUE(controller->GetGameObject().ActiveSelf());
    EXPECT_TRUE(engine::FlowGraphController::Broadcast("AppInitComplete"));
    // Gives the change of state time to finish: entering Scanning shows ScanningView and hides
    // InitView.
    Step(5);
    EXPECT_EQ(controller->CurrentState(), "Scanning");
    EXPECT_FALSE(initView->ActiveSelf());
    EXPECT_TRUE(scanning->ActiveSelf());

    // The controller plays its own copy: the asset is back in the catalogue already.
    EXPECT_EQ(catalog->ReferenceCount("GoodGraph"), 0);
    // Destroying the behaviour removes its controller.
    engine::Object::Destroy(&behaviour->GetGameObject());
    // Destroy takes effect during later frames, unlike DestroyImmediate, so the handle is checked
    // only after stepping.
    Step(2);
    EXPECT_FALSE(controller);
}

TEST_F(GraphLoaderTest, WithoutAddToSelfTheControllerIsARoot) {
    engine::Handle<InitViewGraphBehaviour> behaviour = Behaviour("GoodGraph", false);
    engine::Handle<engine::FlowGraphController> controller = behaviour->Initializer().Controller();
    ASSERT_TRUE(controller);
    // With addToSelf false the controller has no parent, instead of hanging under the behaviour's
    // transform.
    EXPECT_EQ(controller->GetTransform().Parent(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return controller->HasStarted(); }));
}

TEST_F(GraphLoaderTest, AFailedLoadLeavesTheControllerInactive) {
    // Two ways to fail: an entry whose file cannot be parsed, and a key with no entry in the
    // catalogue.
    for (const char* key : {"BrokenGraph", "NoSuchGraph"}) {
        logs.Sink().Clear();
        engine::Handle<InitViewGraphBehaviour> behaviour = Behaviour(key, true);
        engine::Handle<engine::FlowGraphController> controller =
            behaviour->Initializer().Controller();
        ASSERT_TRUE(controller) << key;
        const std::string line = std::string("Could not load the graph ") + key;
        // Waits for the log line because a failed load leaves the controller's state unchanged,
        // which gives nothing else to wait for.
        ASSERT_TRUE(RunUntil([&] { return logs.Contains(engine::LogLevel::Error, line); })) << key;
        // Further frames make sure that nothing activates the controller after the error was
        // logged.
        Step(2);
        EXPECT_FALSE(controller->GetGameObject().ActiveSelf()) << key;
        EXPECT_FALSE(controller->HasStarted()) << key;
        // Removes this controller before the next key creates another one under the same name.
        engine::Object::DestroyImmediate(&behaviour->GetGameObject());
    }
}

TEST_F(GraphLoaderTest, AGraphTheControllerRefusesIsLoggedAndTheControllerStillActivates) {
    engine::Handle<InitViewGraphBehaviour> behaviour = Behaviour("NotAGraph", true);
    engine::Handle<engine::FlowGraphController> controller = behaviour->Initializer().Controller();
    // The load succeeds and only handing the graph over fails, so the controller becomes active
    // without starting. Activity alone therefore does not mean that a graph is playing.
    ASSERT_TRUE(RunUntil([&] { return controller->GetGameObject().ActiveSelf(); }));
    EXPECT_FALSE(controller->HasStarted());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "Could not assign the graph NotAGraph"));
}

TEST_F(GraphLoaderTest, ACleanupDuringTheLoadReleasesTheLateResult) {
    engine::Handle<InitViewGraphBehaviour> behaviour = Behaviour("GoodGraph", true);
    engine::Handle<engine::FlowGraphController> controller = behaviour->Initializer().Controller();
    ASSERT_TRUE(controller);
    // No frame has been stepped since the load began, so the behaviour goes while it is still in
    // progress, and its controller goes with it.
    engine::Object::DestroyImmediate(&behaviour->GetGameObject());
    EXPECT_FALSE(controller);
    // A load of the same entry completes together with the abandoned one.
    const auto probe = catalog->LoadAsset<engine::JsonAsset>("GoodGraph");
    ASSERT_TRUE(RunUntil([&] { return probe.IsDone(); }));
    // Lets the abandoned load deliver its result and give it back before the references are
    // counted.
    Step(2);
    // A count of 2 would mean that the result arriving after the cleanup was kept.
    EXPECT_EQ(catalog->ReferenceCount("GoodGraph"), 1) << "only the probe holds it";
    catalog->Release(probe);
    // With the probe released nothing holds the entry, so the catalogue must have dropped it.
    EXPECT_EQ(catalog->LoadedEntryCount(), 0);
    EXPECT_FALSE(engine::World::Current()->Find("GraphController - Main"));
}

TEST_F(GraphLoaderTest, AnInitializerOutlivingItsCatalogueEndsWithoutTouchingIt) {
    // Scene objects outlive the app-wide context when the module ends: the catalogue goes first,
    // and another one may be built where it lived.
    auto initializer = std::make_unique<ViewGraphInitializer>();
    initializer->GraphReference.Key = "GoodGraph";
    initializer->ControllerName = "Main";
    // Starts the load and returns without waiting. The initializer is used without a behaviour
    // here, so that the test decides when it ends.
    initializer->InitGraph(catalog.get(), nullptr);
    ASSERT_TRUE(initializer->Controller()) << "the load is in flight";
    // A copy, because the catalogue that holds the original is destroyed on the next line.
    const engine::AssetCatalogSettings settings = catalog->Settings();
    catalog.reset();
    // Built only after the old one is gone, so it may get the same address. Comparing pointers
    // would then not tell the two catalogues apart.
    catalog = std::make_unique<engine::AssetCatalog>(settings);
    logs.Sink().Clear();
    // The initializer still has a load from the destroyed catalogue. It must drop it without
    // handing it to the new one, which would log the warning checked below.
    initializer.reset();
    EXPECT_FALSE(logs.Contains(engine::LogLevel::Warning, "did not start"));
    const auto held = catalog->LoadAsset<engine::JsonAsset>("GoodGraph");
    ASSERT_TRUE(RunUntil([&] { return held.IsDone(); }));
    Step(2);
    // A stray release from the old load would have lowered this count.
    EXPECT_EQ(catalog->ReferenceCount("GoodGraph"), 1) << "the new catalogue's load is untouched";
    catalog->Release(held);
}

TEST_F(GraphLoaderTest, EachLoadGoesBackToTheCatalogueThatStartedIt) {
    // A second catalogue over the same pack, as a scene binds its own.
    engine::AssetCatalog second(catalog->Settings());
    ViewGraphInitializer initializer;
    initializer.GraphReference.Key = "GoodGraph";
    initializer.ControllerName = "Main";
    engine::Task<void> first = initializer.InitGraphAsync(catalog.get(), nullptr);
    // The second load starts while the first is still in progress, so the initializer has to
    // remember for each load which catalogue it belongs to.
    engine::Task<void> again = initializer.InitGraphAsync(&second, nullptr);
    ASSERT_TRUE(RunUntil([&] { return first.IsCompleted() && again.IsCompleted(); }));
    Step(2);
    // Either warning would mean that a load went back to the wrong catalogue or was given back
    // more than once.
    EXPECT_FALSE(logs.Contains(engine::LogLevel::Warning, "did not start"));
    EXPECT_FALSE(logs.Contains(engine::LogLevel::Warning, "released twice"));
    // Both counts are zero only if each catalogue got its own load back; one swapped release would
    // leave an entry loaded.
    EXPECT_EQ(catalog->LoadedEntryCount(), 0);
    EXPECT_EQ(second.LoadedEntryCount(), 0);
    // Called while both catalogues still exist.
    initializer.Cleanup();
}

}  // namespace
}  // namespace trelk::testing
