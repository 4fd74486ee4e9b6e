/*
 * Checks how scenes are built, replaced and unloaded, and at what point of a frame this happens.
 * The fixture registers two builders and subscribes to the loaded and unloaded events, so
 * builders, events and component callbacks write into one log and their order can be compared. A
 * load asked for outside a frame is carried out before LoadScene returns, one asked for during a
 * frame waits for an Update phase, and one asked for while a scene is being built follows that
 * load.
 */
#include "SceneTestSupport.h"

#include "engine/base/log.h"
#include "engine/scene/SceneRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace engine::testing {
namespace {

class SceneLoading : public SceneTest {
protected:
    SceneLoading() {
        SceneRegistry::Register("Alpha", [this](Scene& scene) {
            // Logged before any object is created, so that the build entry stands ahead of the
            // Awake calls it causes.
            log.push_back("build " + scene.Name());
            auto root = GameObject::Create("AlphaRoot");
            root->AddComponent<Recorder>(log, "alpha");
            // Carries no Recorder, so the tests follow its life through a handle and not through
            // the log.
            GameObject::Create("AlphaChild", *root);
        });
        SceneRegistry::Register("Beta", [this](Scene& scene) {
            log.push_back("build " + scene.Name());
            GameObject::Create("BetaRoot")->AddComponent<Recorder>(log, "beta");
        });
        loadedId = world.GetSceneManager().SceneLoaded().Subscribe(
            [this](Scene& scene) { log.push_back("loaded " + scene.Name()); });
        unloadedId = world.GetSceneManager().SceneUnloaded().Subscribe(
            [this](Scene& scene) { log.push_back("unloaded " + scene.Name()); });
    }
    // The builders capture this and the registry is static, so they have to be taken out before
    // the fixture is gone.
    ~SceneLoading() override {
        SceneRegistry::Unregister("Alpha");
        SceneRegistry::Unregister("Beta");
    }
    SceneManager& Scenes() { return world.GetSceneManager(); }

    // Releasing these ends the subscriptions. As members of the derived class they are destroyed
    // before the world in the base.
    Connection loadedId;
    Connection unloadedId;
};

TEST_F(SceneLoading, SingleModeReplacesTheSceneButKeepsPersistentObjects) {
    Scenes().LoadScene("Alpha");
    // Even the scene the world starts with, named Untitled, is reported as unloaded.
    EXPECT_EQ(TakeLog(), (CallLog{"unloaded Untitled", "build Alpha", "alpha.Awake",
                                  "alpha.OnEnable", "loaded Alpha"}));
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Alpha");
    auto alphaRoot = GameObject::Find("AlphaRoot");
    auto alphaChild = GameObject::Find("AlphaChild");
    ASSERT_TRUE(alphaRoot);
    EXPECT_EQ(&alphaRoot->GetScene(), &Scenes().GetActiveScene());

    auto keeper = GameObject::Create("Keeper");
    keeper->AddComponent<Recorder>(log, "keeper");
    Object::DontDestroyOnLoad(keeper);
    EXPECT_EQ(keeper->GetScene().Name(), "DontDestroyOnLoad");
    Step();
    log.clear();

    Scenes().LoadScene("Beta");
    // The unloaded event comes before the old scene's OnDisable and OnDestroy calls, so its
    // handlers run while the old components are still enabled. Building starts once the old
    // objects are gone.
    EXPECT_EQ(TakeLog(), (CallLog{"unloaded Alpha", "alpha.OnDisable", "alpha.OnDestroy",
                                  "build Beta", "beta.Awake", "beta.OnEnable", "loaded Beta"}));
    EXPECT_FALSE(alphaRoot);
    EXPECT_FALSE(alphaChild);
    ASSERT_TRUE(keeper);
    EXPECT_TRUE(keeper->ActiveInHierarchy());
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Beta");
    // What remains is the keeper and BetaRoot.
    EXPECT_EQ(world.ObjectCount(), 2);

    // The kept object goes on updating; the new scene's object starts in the next frame.
    Step();
    // Start comes ahead of the whole Update walk. The keeper was enabled before beta and so
    // updates first.
    EXPECT_EQ(TakeLog(), (CallLog{"beta.Start", "keeper.Update", "beta.Update", "keeper.LateUpdate",
                                  "beta.LateUpdate"}));
}

TEST_F(SceneLoading, DontDestroyOnLoadOfAChildIsIgnoredWithAWarning) {
    ScopedLogCapture capture;
    Scenes().LoadScene("Alpha");
    auto child = GameObject::Find("AlphaChild");
    // The call leaves the child in its scene under its parent, so the next load destroys it with
    // the rest.
    Object::DontDestroyOnLoad(child);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "'AlphaChild' is a child of 'AlphaRoot'"));
    Scenes().LoadScene("Beta");
    EXPECT_FALSE(child);
}

TEST_F(SceneLoading, AsyncLoadCompletesInALaterFrame) {
    Scenes().LoadScene("Alpha");
    Step();
    log.clear();

    std::shared_ptr<AsyncOperation> operation;
    Connection completion;
    auto alphaRoot = GameObject::Find("AlphaRoot");
    // Asked for from inside an Update: nothing happens in this frame.
    alphaRoot->GetComponent<Recorder>()->onUpdate = [&] {
        // Asks only once, even if the hook runs again.
        if (!operation) {
            operation = Scenes().LoadSceneAsync("Beta");
            completion = operation->OnCompleted(
                [this](AsyncOperation& done) { log.push_back("completed " + done.SceneName()); });
        }
    };
    Step();
    ASSERT_TRUE(operation);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->Progress(), 0.0f);
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Alpha");
    EXPECT_EQ(TakeLog(), (CallLog{"alpha.Update", "alpha.LateUpdate"}));

    Step();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->Progress(), 1.0f);
    EXPECT_TRUE(operation->Error().empty());
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Beta");
    // The load runs ahead of the Start and Update walks of the second frame, so beta goes from
    // Awake to LateUpdate within it. The completion handler is called after the loaded event.
    EXPECT_EQ(TakeLog(),
              (CallLog{"unloaded Alpha", "alpha.OnDisable", "alpha.OnDestroy", "build Beta",
                       "beta.Awake", "beta.OnEnable", "loaded Beta", "completed Beta", "beta.Start",
                       "beta.Update", "beta.LateUpdate"}));

    // A handler added after completion runs at once.
    bool ranAtOnce = false;
    Connection late = operation->OnCompleted([&](AsyncOperation&) { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
    // The handler has had its one call already, so there is nothing left to be connected to.
    EXPECT_FALSE(late.IsConnected());
}

// A synchronous load asked for inside a frame never runs in the caller's stack: the component
// that asks goes on (its scene too) until the next Update phase replaces the scene.
TEST_F(SceneLoading, SynchronousLoadDuringAFrameTakesEffectAtTheNextUpdatePhase) {
    Scenes().LoadScene("Alpha");
    auto second = GameObject::Create("AlphaSecond");
    second->AddComponent<Recorder>(log, "second");
    auto first = GameObject::Find("AlphaRoot")->GetComponent<Recorder>();
    Step();
    log.clear();
    bool askerAlive = false;
    first->onUpdate = [this, &first, &askerAlive] {
        Scenes().LoadScene("Beta");
        // Evaluated right after LoadScene returns; true means that the call did not destroy the
        // component that made it.
        askerAlive = static_cast<bool>(first);
        log.push_back("asked");
    };
    Step();
    EXPECT_TRUE(askerAlive);
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Alpha");
    // The asking frame is finished on the old scene: second still updates after the request, and
    // both components get their LateUpdate.
    EXPECT_EQ(TakeLog(), (CallLog{"alpha.Update", "asked", "second.Update", "alpha.LateUpdate",
                                  "second.LateUpdate"}));
    Step();
    EXPECT_FALSE(first);
    // Separate root objects go one at a time, alpha disabled and destroyed before second is
    // touched. Within a single hierarchy all components are disabled first.
    EXPECT_EQ(TakeLog(),
              (CallLog{"unloaded Alpha", "alpha.OnDisable", "alpha.OnDestroy", "second.OnDisable",
                       "second.OnDestroy", "build Beta", "beta.Awake", "beta.OnEnable",
                       "loaded Beta", "beta.Start", "beta.Update", "beta.LateUpdate"}));
}

// Asked for before the Update phase (a host message in the Input phase), the load is done within
// the same frame, in the order asked; a failing build there is only logged.
TEST_F(SceneLoading, LoadsAskedForInTheInputPhaseRunInOrderInThatFramesUpdate) {
    ScopedLogCapture capture;
    SceneRegistry::Register("Broken",
                            [](Scene&) { throw std::runtime_error("missing asset 'x'"); });
    const auto input = loop.Add(FramePhase::Input, [this] {
        Scenes().LoadScene("Broken");
        Scenes().LoadScene("Alpha");
        log.push_back("asked");
    });
    Step();
    // Without this the next Step would ask for both scenes again.
    loop.Remove(input);
    SceneRegistry::Unregister("Broken");
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Alpha");
    // Broken takes the place of Untitled before its builder throws. It is therefore unloaded in
    // its turn when Alpha comes, but never reported as loaded.
    EXPECT_EQ(TakeLog(), (CallLog{"asked", "unloaded Untitled", "unloaded Broken", "build Alpha",
                                  "alpha.Awake", "alpha.OnEnable", "loaded Alpha", "alpha.Start",
                                  "alpha.Update", "alpha.LateUpdate"}));
    EXPECT_TRUE(
        capture.Contains(LogLevel::Error, "Building scene 'Broken' failed: missing asset 'x'"));
    // An unknown name is refused at once, in a frame too.
    bool refused = false;
    const auto unknown = loop.Add(FramePhase::Update, [&] {
        refused = false;
        try {
            // The name is checked in the call itself and not when the load is due, so the
            // exception reaches the caller inside its own callback.
            Scenes().LoadScene("Gamma");
        } catch (const SceneNotFoundError&) {
            refused = true;
        }
    });
    Step();
    loop.Remove(unknown);
    EXPECT_TRUE(refused);
}

TEST_F(SceneLoading, UnknownSceneIsAnErrorNamingItAndChangesNothing) {
    Scenes().LoadScene("Alpha");
    log.clear();
    try {
        Scenes().LoadScene("Gamma");
        FAIL() << "expected SceneNotFoundError";
    } catch (const SceneNotFoundError& error) {
        EXPECT_EQ(error.SceneName(), "Gamma");
        EXPECT_NE(std::string(error.what()).find("Scene 'Gamma' is not registered"),
                  std::string::npos)
            << error.what();
    }
    try {
        (void)Scenes().LoadSceneAsync("Gamma");
        FAIL() << "expected SceneNotFoundError";
    } catch (const SceneNotFoundError& error) {
        EXPECT_EQ(error.SceneName(), "Gamma");
    }
    // Gives a load that was queued by mistake the chance to run. The log below shows that Alpha
    // just starts and updates.
    Step();
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Alpha");
    EXPECT_TRUE(GameObject::Find("AlphaRoot"));
    EXPECT_EQ(TakeLog(), (CallLog{"alpha.Start", "alpha.Update", "alpha.LateUpdate"}));
}

TEST_F(SceneLoading, LoadAskedForDuringALoadRunsRightAfterIt) {
    SceneRegistry::Register("Redirect", [this](Scene&) {
        log.push_back("build Redirect");
        // A load is under way, so this call only queues Beta and returns. The builder finishes and
        // the loaded event for Redirect fires before Beta replaces it.
        Scenes().LoadScene("Beta");
        log.push_back("build Redirect done");
    });
    Scenes().LoadScene("Redirect");
    SceneRegistry::Unregister("Redirect");
    EXPECT_EQ(TakeLog(), (CallLog{"unloaded Untitled", "build Redirect", "build Redirect done",
                                  "loaded Redirect", "unloaded Redirect", "build Beta",
                                  "beta.Awake", "beta.OnEnable", "loaded Beta"}));
    // The queued load has run before the outer LoadScene returned, as no Step was made.
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Beta");
}

TEST_F(SceneLoading, FailingBuildThrowsForSyncAndReportsForAsync) {
    ScopedLogCapture capture;
    SceneRegistry::Register("Broken",
                            [](Scene&) { throw std::runtime_error("missing asset 'x'"); });
    // Outside a frame the builder's exception reaches the caller and is logged as well.
    EXPECT_THROW(Scenes().LoadScene("Broken"), std::runtime_error);
    EXPECT_TRUE(
        capture.Contains(LogLevel::Error, "Building scene 'Broken' failed: missing asset 'x'"));
    // The failed scene stays active: the previous one was dropped before the build, and nothing
    // brings it back.
    EXPECT_EQ(Scenes().GetActiveScene().Name(), "Broken");

    auto operation = Scenes().LoadSceneAsync("Broken");
    Step();
    // A failed operation counts as done too, so a caller has to look at Error to tell it from a
    // success.
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->Error(), "missing asset 'x'");
    SceneRegistry::Unregister("Broken");
}

TEST_F(SceneLoading, UnsubscribedCallbacksStopAndRegistryValidatesDefinitions) {
    loadedId.Release();
    unloadedId.Release();
    EXPECT_EQ(Scenes().SceneLoaded().HandlerCount(), 0u);
    Scenes().LoadScene("Beta");
    // The same load as in the other tests, without the unloaded and loaded entries. The builder
    // and the component still log.
    EXPECT_EQ(TakeLog(), (CallLog{"build Beta", "beta.Awake", "beta.OnEnable"}));
    // An empty name and a null builder are both refused when registering, not when the scene is
    // loaded.
    EXPECT_THROW(SceneRegistry::Register("", [](Scene&) {}), std::invalid_argument);
    EXPECT_THROW(SceneRegistry::Register("Empty", nullptr), std::invalid_argument);
    EXPECT_TRUE(SceneRegistry::Contains("Alpha"));
}

}  // namespace
}  // namespace engine::testing
