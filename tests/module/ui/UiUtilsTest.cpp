// Opacity, fades and flashes of UI groups as the views use them.

#include "ViewShellTestSupport.h"

#include "engine/base/Time.h"
#include "engine/scene/World.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiImage.h"
#include "module/ui/UIUtils.h"
#include "module/ui/UiUtilsRunner.h"

#include <vector>

namespace trelk::testing {
namespace {

// Gives each test a panel with a CanvasGroup to fade. Time moves only through Step, in frames of
// 0.1 s, so a duration converts directly into a number of frames.
class UiUtilsTest : public ViewShellTest {
protected:
    UiUtilsTest() {
        object = UiObject("Panel");
        group = object->AddComponent<engine::CanvasGroup>();
        Step();  // routines started between frames read the last frame's time step
    }

    engine::Handle<engine::GameObject> object;
    engine::Handle<engine::CanvasGroup> group;
};

TEST_F(UiUtilsTest, OpacityMakesAGroupInteractiveOnlyAboveNinetyNinePercent) {
    struct Case {
        float alpha;
        bool interactive;
    };
    // The limit itself is excluded: 0.995 is interactive, 0.99 is not.
    for (const Case c :
         {Case{1.0f, true}, Case{0.995f, true}, Case{0.99f, false}, Case{0.5f, false}}) {
        // Both flags for alpha zero are on, yet the object stays active in all four cases, since
        // they apply only when alpha reaches zero.
        UIUtils::Opacity(*group, c.alpha, true, true);
        EXPECT_FLOAT_EQ(group->Alpha(), c.alpha);
        EXPECT_EQ(group->Interactable(), c.interactive) << c.alpha;
        EXPECT_EQ(group->BlocksRaycasts(), c.interactive) << c.alpha;
        EXPECT_TRUE(object->ActiveSelf()) << c.alpha;
    }
}

TEST_F(UiUtilsTest, OpacityAtZeroBlocksAndDeactivatesOnlyAsAsked) {
    struct Case {
        bool disableOnAlphaZero;
        bool blockAtZero;
    };
    for (const Case c :
         {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        // Starts each case from an opaque group instead of the state the previous case left
        // behind.
        UIUtils::Opacity(*group, 1.0f, false, false);
        UIUtils::Opacity(*group, 0.0f, c.disableOnAlphaZero, c.blockAtZero);
        EXPECT_FLOAT_EQ(group->Alpha(), 0.0f);
        // The two flags are independent: the first decides only whether the object is deactivated,
        // the second only whether input is blocked. With blockAtZero false an invisible group
        // still takes input.
        EXPECT_EQ(object->ActiveSelf(), !c.disableOnAlphaZero);
        EXPECT_EQ(group->Interactable(), !c.blockAtZero);
        EXPECT_EQ(group->BlocksRaycasts(), !c.blockAtZero);
    }
}

TEST_F(UiUtilsTest, ImageOpacityKeepsTheColour) {
    engine::UiImage& image = *object->AddComponent<engine::UiImage>();
    image.SetColor(engine::Color(0.2f, 0.4f, 0.6f, 1.0f));
    // This overload for images replaces the alpha and leaves red, green and blue as they were.
    UIUtils::Opacity(image, 0.25f);
    EXPECT_FLOAT_EQ(image.GetColor().r, 0.2f);
    EXPECT_FLOAT_EQ(image.GetColor().g, 0.4f);
    EXPECT_FLOAT_EQ(image.GetColor().b, 0.6f);
    EXPECT_FLOAT_EQ(image.GetColor().a, 0.25f);
}

TEST_F(UiUtilsTest, AFadeInOfPointFourSecondsReachesOneThenCallsBackOnce) {
    group->SetAlpha(0.0f);
    // Starts inactive to show that the fade activates the object itself.
    object->SetActive(false);
    int callbacks = 0;
    FadeOptions options;
    options.Duration = 0.4f;
    const UiRoutine fade =
        UIUtils::Fade(*group, nullptr, FadeMode::FadeIn, options, [&] { ++callbacks; });
    // Checked before any frame has run: activation, the input block and the CurrentFade entry all
    // happen inside the call.
    EXPECT_TRUE(object->ActiveSelf());
    EXPECT_FALSE(group->Interactable());
    EXPECT_FALSE(group->BlocksRaycasts());
    EXPECT_EQ(UIUtils::CurrentFade(), fade);

    const double start = engine::Time::GetTime();
    std::vector<float> alphas;
    // The limit of 20 frames ends the loop if the fade never finishes; the size check below then
    // reports it.
    while (fade.IsRunning() && alphas.size() < 20) {
        Step();
        alphas.push_back(group->Alpha());
    }
    ASSERT_EQ(alphas.size(), 4u) << "the fade lasts 0.4 s of 0.1 s frames";
    EXPECT_NEAR(engine::Time::GetTime() - start, 0.4, 1e-6);
    // The first frame already advances the fade: 0.1 s of 0.4 s gives 0.25, then 0.5, 0.75 and 1.
    EXPECT_NEAR(alphas[0], 0.25f, 1e-5f);
    EXPECT_NEAR(alphas[1], 0.5f, 1e-5f);
    EXPECT_NEAR(alphas[2], 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(alphas[3], 1.0f);
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(group->Interactable());
    EXPECT_TRUE(group->BlocksRaycasts());
    // A finished fade clears its entry, so CurrentFade does not go on naming a routine that has
    // ended.
    EXPECT_FALSE(UIUtils::CurrentFade().IsValid());
    Step(5);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(UiUtilsTest, AFadeInOfAnOpaqueGroupDoesNothingUnlessForced) {
    group->SetAlpha(1.0f);
    int callbacks = 0;
    FadeOptions options;
    // A value other than zero, so the forced fade's starting point can be told apart from plain
    // transparency.
    options.MinAlpha = 0.2f;
    const UiRoutine skipped =
        UIUtils::Fade(*group, nullptr, FadeMode::FadeIn, options, [&] { ++callbacks; });
    // The skipped fade leaves alpha and input alone and calls back within the call itself, as no
    // frame is stepped before the count is checked.
    EXPECT_FALSE(skipped.IsRunning());
    EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);
    EXPECT_TRUE(group->Interactable());
    // Steps chained on the fade still happen.
    EXPECT_EQ(callbacks, 1);

    options.Force = true;
    const UiRoutine forced =
        UIUtils::Fade(*group, nullptr, FadeMode::FadeIn, options, [&] { ++callbacks; });
    EXPECT_TRUE(forced.IsRunning());
    EXPECT_FLOAT_EQ(group->Alpha(), 0.2f) << "a forced fade restarts from minAlpha";
    // A forced fade blocks input while it runs, even though the group was interactive a moment
    // before.
    EXPECT_FALSE(group->Interactable());
    Step(4);
    EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);
    EXPECT_EQ(callbacks, 2);
}

TEST_F(UiUtilsTest, AFadeOutOfATransparentGroupDoesNothingUnlessForced) {
    group->SetAlpha(0.0f);
    EXPECT_FALSE(UIUtils::Fade(*group, nullptr, FadeMode::FadeOut).IsRunning());
    FadeOptions options;
    options.Force = true;
    options.DisableObjectOnFadeOut = true;
    const UiRoutine forced = UIUtils::Fade(*group, nullptr, FadeMode::FadeOut, options);
    // Alpha jumps from 0 to 1 at the call, before the first frame, and then runs down to 0 within
    // the four frames stepped below.
    EXPECT_FLOAT_EQ(group->Alpha(), 1.0f) << "a forced fade-out starts from maxAlpha";
    Step(4);
    EXPECT_FALSE(forced.IsRunning());
    EXPECT_FLOAT_EQ(group->Alpha(), 0.0f);
    EXPECT_FALSE(group->Interactable());
    EXPECT_FALSE(object->ActiveSelf());
}

TEST_F(UiUtilsTest, TheInitialDelayComesBeforeTheFade) {
    // Halfway between the two ends, so both leaving it untouched and jumping to the start value
    // can be seen.
    group->SetAlpha(0.5f);
    FadeOptions options;
    options.InitialDelay = 0.3f;
    options.Duration = 0.2f;
    const UiRoutine fade = UIUtils::Fade(*group, nullptr, FadeMode::FadeOut, options);
    // Two frames make 0.2 s of the 0.3 s delay. The third ends it and sets alpha to 1, and two
    // more cover the 0.2 s fade.
    Step(2);
    EXPECT_FLOAT_EQ(group->Alpha(), 0.5f) << "untouched while it waits";
    Step(1);
    EXPECT_FLOAT_EQ(group->Alpha(), 1.0f) << "the fade-out starts from maxAlpha";
    Step(2);
    EXPECT_FLOAT_EQ(group->Alpha(), 0.0f);
    EXPECT_FALSE(fade.IsRunning());
}

TEST_F(UiUtilsTest, AnInactiveRunnerHandsTheFadeToTheSharedRunner) {
    engine::Handle<engine::GameObject> hidden = UiObject("Hidden");
    engine::Handle<engine::CanvasGroup> runner = hidden->AddComponent<engine::CanvasGroup>();
    // An inactive object cannot run the routine, so the fade needs another runner to make
    // progress.
    hidden->SetActive(false);
    group->SetAlpha(0.0f);
    const UiRoutine fade = UIUtils::Fade(*group, runner.Get(), FadeMode::FadeIn);
    // The shared runner is an ordinary object in the world, found by its fixed name.
    engine::Handle<engine::GameObject> shared =
        engine::World::Current()->Find(std::string(UiUtilsRunner::ObjectName));
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->GetComponent<UiUtilsRunner>());
    Step(4);
    EXPECT_FALSE(fade.IsRunning());
    EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);
}

TEST_F(UiUtilsTest, AFadeStopsWithoutItsCallbackWhenItsRunnerIsDeactivated) {
    // The runner sits on a different object from the faded group, so deactivating it stops the
    // routine without hiding the group.
    engine::Handle<engine::GameObject> runnerObject = UiObject("Runner");
    engine::Handle<engine::CanvasGroup> runner = runnerObject->AddComponent<engine::CanvasGroup>();
    group->SetAlpha(0.0f);
    bool called = false;
    const UiRoutine fade =
        UIUtils::Fade(*group, runner.Get(), FadeMode::FadeIn, {}, [&] { called = true; });
    Step();
    runnerObject->SetActive(false);
    // Six frames are more than the rest of the fade needs, so an alpha still below 1 means it
    // stopped and did not merely run late.
    Step(6);
    EXPECT_FALSE(fade.IsRunning());
    EXPECT_FALSE(called);
    EXPECT_LT(group->Alpha(), 1.0f);
}

TEST_F(UiUtilsTest, ANewFadeLeavesARunningOneAlone) {
    engine::Handle<engine::GameObject> other = UiObject("Other");
    engine::Handle<engine::CanvasGroup> otherGroup = other->AddComponent<engine::CanvasGroup>();
    group->SetAlpha(0.0f);
    otherGroup->SetAlpha(0.0f);
    const UiRoutine first = UIUtils::Fade(*group, nullptr, FadeMode::FadeIn);
    Step();
    // Starts one frame after the first fade. It takes over the CurrentFade entry, but both
    // routines keep running.
    const UiRoutine second = UIUtils::Fade(*otherGroup, nullptr, FadeMode::FadeIn);
    EXPECT_TRUE(first.IsRunning());
    EXPECT_EQ(UIUtils::CurrentFade(), second);
    // The first fade has now had its four frames and the second only three, so the second needs
    // one more. A fade that ends clears the entry only if it is its own.
    Step(3);
    EXPECT_FALSE(first.IsRunning());
    EXPECT_FLOAT_EQ(group->Alpha(), 1.0f);
    EXPECT_EQ(UIUtils::CurrentFade(), second) << "the first fade leaves the second's slot alone";
    Step(1);
    EXPECT_FLOAT_EQ(otherGroup->Alpha(), 1.0f);
}

TEST_F(UiUtilsTest, AFlashFadesInHoldsFadesOutThenCallsBack) {
    group->SetAlpha(0.0f);
    int callbacks = 0;
    // 0.1 s delay, 0.2 s in, 0.2 + 0.3 s wait, 0.2 s out, 0.2 s wait.
    const UiRoutine flash = UIUtils::Flash(*group, nullptr, 0.1f, 0.3f, 0.2f, [&] { ++callbacks; });
    std::vector<float> alphas;
    // Entry i is the alpha after (i + 1) * 0.1 s. The 0.5 s wait starts together with the fade in,
    // at entry 0, and so ends at entry 5, where the fade out begins. That reaches zero at entry 7,
    // and the remaining frames show that the callback comes only once.
    for (int i = 0; i < 14; ++i) {
        Step();
        alphas.push_back(group->Alpha());
    }
    EXPECT_FLOAT_EQ(alphas[0], 0.0f);  // after the delay the fade in starts
    EXPECT_NEAR(alphas[1], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(alphas[2], 1.0f);
    EXPECT_FLOAT_EQ(alphas[4], 1.0f);  // held
    EXPECT_FLOAT_EQ(alphas[5], 1.0f);  // the fade out starts from maxAlpha
    EXPECT_NEAR(alphas[6], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(alphas[7], 0.0f);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(flash.IsRunning());
}

TEST_F(UiUtilsTest, ANewFlashStopsThePreviousOne) {
    group->SetAlpha(0.0f);
    bool firstCalled = false;
    bool secondCalled = false;
    const UiRoutine first =
        UIUtils::Flash(*group, nullptr, 0.0f, 0.0f, 0.1f, [&] { firstCalled = true; });
    // Started before any frame has run, so the first flash is replaced while still in progress and
    // its callback is dropped.
    const UiRoutine second =
        UIUtils::Flash(*group, nullptr, 0.0f, 0.0f, 0.1f, [&] { secondCalled = true; });
    EXPECT_EQ(UIUtils::CurrentFlash(), second);
    // Ten frames are ample for the second flash, which has no delay or hold and two fades of 0.1
    // s.
    Step(10);
    EXPECT_FALSE(first.IsRunning());
    EXPECT_FALSE(firstCalled);
    EXPECT_TRUE(secondCalled);
}

}  // namespace
}  // namespace trelk::testing
