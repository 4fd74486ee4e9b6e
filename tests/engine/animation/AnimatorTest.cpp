// Animators stepped frame by frame: triggers, bools, events at clip times, the driven
// properties, switching an animator off mid-clip, and animators described by a template.

#include "engine/animation/AnimationComponents.h"
#include "engine/animation/AnimationEventMethods.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorManager.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiImage.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

using Log = std::vector<std::string>;

// Frames of 1/8 s, so clip times land on whole frames.
constexpr double Frame = 0.125;

// "Move" slides x from 0 to 10 over 1 s and marks its start and its middle; "Open" fades the
// child "Panel" out, switches the child "Badge" on at 0.25 s and grows the object. Stop has no
// transition from Idle.
const char* const DoorController = R"({
  "parameters": {"Start": "Trigger", "Stop": "Trigger", "Open": "Bool"},
  "clips": {
    "Move": {"length": 1,
             "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1, 10]]}],
             "events": [{"time": 0.5, "function": "Mark", "string": "half"},
                        {"time": 0, "function": "Mark", "string": "start"}]},
    "Open": {"length": 0.5,
             "curves": [{"path": "Panel", "property": "alpha", "keys": [[0, 1], [0.5, 0]]},
                        {"path": "Panel", "property": "color.g", "keys": [[0, 1], [0.5, 0.5]]},
                        {"path": "Badge", "property": "active", "keys": [[0, 0], [0.25, 1]]},
                        {"property": "localScale.y", "keys": [[0, 1], [0.5, 2]]}]},
    "Spin": {"length": 0.5, "loop": true,
             "curves": [{"property": "localEulerAngles.z", "keys": [[0, 0], [0.5, 90]]}],
             "events": [{"time": 0, "function": "Mark", "string": "lap"}]}
  },
  "states": {"Idle": {}, "Moving": {"clip": "Move"}, "Opened": {"clip": "Open"},
             "Spinning": {"clip": "Spin", "speed": 2}},
  "transitions": [
    {"from": "Idle", "to": "Moving", "conditions": [{"parameter": "Start"}]},
    {"from": "Moving", "to": "Idle", "conditions": [{"parameter": "Stop"}]},
    {"from": "Any", "to": "Opened", "conditions": [{"parameter": "Open", "is": true}]},
    {"from": "Opened", "to": "Idle", "conditions": [{"parameter": "Open", "is": false}]},
    {"from": "Moving", "to": "Spinning", "exitTime": 1}
  ]
})";

// Takes the "Mark" events as "<frame> <string>".
class Marker : public Component {
public:
    // Holds the log by reference, so what Mark writes appears directly in the fixture's marks,
    // which the tests read and clear between steps.
    explicit Marker(Log& log) : _log(log) {}
    // The frame number goes in front so that a test checks when an event fired as well as which
    // one: "half" raised in frame 4 is logged as "4 half".
    void Mark(const AnimationEvent& event) {
        _log.push_back(std::to_string(Time::FrameCount()) + " " + event.StringParameter);
    }

private:
    Log& _log;
};

// A Door with two children, driven by DoorController and stepped by hand. GoogleTest builds a new
// fixture for each test, so parameters, logs and poses start fresh.
class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() {
        // Ties the name that the clips give as "function" to the member function that receives the
        // event.
        AnimationEventMethods::Register<Marker>("Mark", &Marker::Mark);
        door = GameObject::Create("Door");
        panel = GameObject::Create("Panel", *door);
        panel->AddComponent<CanvasGroup>();
        panel->AddComponent<UiImage>();
        badge = GameObject::Create("Badge", *door);
        // Starts off so that the "active" curve of the Open clip has something to change.
        badge->SetActive(false);
        door->AddComponent<Marker>(marks);
        animator = door->AddComponent<Animator>();
        animator->SetController(
            AnimatorController::FromJson(nlohmann::ordered_json::parse(DoorController), "Door"));
    }

    // Records the state name after each single frame, so that states shows what happened in
    // between and not just where the animator ended.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            runtime.Step();
            states.push_back(animator->CurrentStateName());
        }
    }
    // Driven by the Move clip at 10 units per second, so each frame of 1/8 s adds 1.25.
    float X() const { return door->GetTransform().LocalPosition().x; }

    // Must stay the first member: members are initialised in declaration order, and animators
    // takes its loop from this runtime.
    testing::Runtime runtime{Frame};
    AnimatorManager animators{runtime.Loop()};
    Handle<GameObject> door;
    Handle<GameObject> panel;
    Handle<GameObject> badge;
    Handle<Animator> animator;
    Log marks;
    Log states;  // the state after each step
};

struct TriggerCase {
    const char* name;
    std::vector<const char*> triggers;  // set, in this order, before the first frame
    Log states;                         // over three frames
    bool stopLeft;                      // Stop still set after them
};

// Takes WithParamInterface instead of TestWithParam because AnimatorTest already derives from
// ::testing::Test, and a second Test base would make its members ambiguous.
class AnimatorTriggerTest : public AnimatorTest,
                            public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(AnimatorTriggerTest, TriggersFireTheirTransitionsOnePerFrame) {
    const TriggerCase& c = GetParam();
    // All triggers are set before a frame runs, so they are pending together when the animator
    // first looks at its transitions.
    for (const char* trigger : c.triggers) {
        animator->SetTrigger(trigger);
    }
    Step(3);
    // Comparing the state of every frame shows that only one transition is taken at a time. If
    // StartThenStop used both triggers in frame 1, the list would begin with Idle instead of
    // Moving.
    EXPECT_EQ(states, c.states);
    EXPECT_EQ(animator->IsTriggerSet("Stop"), c.stopLeft);
    // Holds for StopAlone as well, where Start was not set at all.
    EXPECT_FALSE(animator->IsTriggerSet("Start")) << "a trigger its transition used is consumed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnimatorTriggerTest,
    ::testing::Values(
        TriggerCase{"StartAlone", {"Start"}, {"Moving", "Moving", "Moving"}, false},
        // Both in one frame: Start moves first, the Stop it left behind stops the next frame.
        TriggerCase{"StartThenStop", {"Start", "Stop"}, {"Moving", "Idle", "Idle"}, false},
        // The order of setting does not matter: Stop cannot leave Idle, so it waits.
        TriggerCase{"StopThenStart", {"Stop", "Start"}, {"Moving", "Idle", "Idle"}, false},
        // A trigger with no way out of the current state stays set.
        TriggerCase{"StopAlone", {"Stop"}, {"Idle", "Idle", "Idle"}, true}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return info.param.name; });

TEST_F(AnimatorTest, ABoolTakesEveryStateToItsStateAndBackAndTheClipDrivesItsProperties) {
    animator->SetTrigger("Start");
    Step();
    animator->SetBool("Open", true);
    Step();  // from Moving, by the any-state transition; its first 1/8 s played
    EXPECT_EQ(animator->CurrentStateName(), "Opened");
    // The clip has played 0.125 s of its 0.5 s, a quarter: alpha going from 1 to 0 is at 0.75, and
    // green going from 1 to 0.5 is at 0.875.
    EXPECT_FLOAT_EQ(panel->GetComponent<CanvasGroup>()->Alpha(), 0.75f);
    EXPECT_FLOAT_EQ(panel->GetComponent<UiImage>()->GetColor().g, 0.875f);
    // Halfway between the keys 0 and 1 the object is still off; it switches on when the second key
    // is reached, one frame later.
    EXPECT_FALSE(badge->ActiveSelf());
    Step();
    EXPECT_EQ(animator->CurrentStateName(), "Opened") << "stays, without re-entering";
    // Open is still true and the transition leaves from any state, so its condition holds in this
    // frame too. Entering Opened again would put the time back to 0.125.
    EXPECT_FLOAT_EQ(animator->StateTime(), 0.25f);
    EXPECT_TRUE(badge->ActiveSelf()) << "the active key at 0.25 s";
    // Four more frames bring the state to 0.75 s, past the clip's 0.5 s. The clip does not loop,
    // so its properties stay at their last keys.
    Step(4);
    EXPECT_FLOAT_EQ(panel->GetComponent<CanvasGroup>()->Alpha(), 0.0f) << "holds its end";
    EXPECT_FLOAT_EQ(door->GetTransform().LocalScale().y, 2.0f);

    animator->SetBool("Open", false);
    Step();
    EXPECT_EQ(animator->CurrentStateName(), "Idle");
    EXPECT_FLOAT_EQ(panel->GetComponent<CanvasGroup>()->Alpha(), 0.0f)
        << "a state without a clip leaves the pose as it was";
}

TEST_F(AnimatorTest, EventsFireAtTheirClipTimesAndALoopingClipRaisesThemEveryLap) {
    // Frames are counted from here, so the expected marks do not depend on the value the frame
    // counter has when the test starts.
    const auto start = Time::FrameCount();
    auto at = [&](int k, const char* what) { return std::to_string(start + k) + " " + what; };
    animator->SetTrigger("Start");
    Step(4);
    // Entered in frame 1 with [0, 1/8]; 0.5 s falls in frame 4's (3/8, 4/8].
    EXPECT_EQ(marks, (Log{at(1, "start"), at(4, "half")}));
    // Half of the 1 s slide from 0 to 10 has been played.
    EXPECT_FLOAT_EQ(X(), 5.0f);

    // At the end of Move the exit-time transition goes to Spinning (speed 2: a lap of 0.5 s
    // takes two frames), which marks every lap at its time 0.
    marks.clear();
    // Frames 5 to 8 bring Move to its full second. The exit time 1 is reached in frame 8, but the
    // state changes with frame 9.
    Step(4);
    EXPECT_EQ(states.back(), "Moving") << "normalized time reaches 1 in this frame";
    EXPECT_FLOAT_EQ(X(), 10.0f);
    Step(5);
    EXPECT_EQ(states.back(), "Spinning");
    // At speed 2 a frame plays 1/4 s. Frame 9 enters at 0 and marks, and frame 10 ends exactly at
    // 0.5 s, which still belongs to the first lap; the mark of the second lap therefore falls in
    // frame 11, and that of the third in frame 13.
    EXPECT_EQ(marks, (Log{at(9, "lap"), at(11, "lap"), at(13, "lap")}));
}

TEST_F(AnimatorTest, SwitchedOffMidClipItHoldsAndStartsAfreshWhenSwitchedOn) {
    animator->SetTrigger("Start");
    Step(4);
    ASSERT_FLOAT_EQ(X(), 5.0f);
    animator->SetBool("Open", false);
    marks.clear();

    animator->SetEnabled(false);
    Step(3);
    EXPECT_FLOAT_EQ(X(), 5.0f) << "nothing moves while it is off";
    EXPECT_TRUE(marks.empty()) << "and no event fires";
    EXPECT_EQ(animator->CurrentStateName(), "") << "its state is forgotten";

    animator->SetEnabled(true);
    animator->SetTrigger("Start");  // set right after switching on: kept
    // One frame is enough to begin in Idle, take the transition and play the first 1/8 s of Move,
    // hence 10 * 0.125 = 1.25 rather than a value continuing from 5.
    Step();
    EXPECT_EQ(animator->CurrentStateName(), "Moving");
    EXPECT_FLOAT_EQ(X(), 1.25f) << "the clip starts over";
    EXPECT_EQ(marks.size(), 1u) << "with its event at 0";

    // Kept state: it goes on where it stopped.
    animator->SetKeepStateOnDisable(true);
    // Together with the frame above these make 0.5 s of Move, so x is at 5 again.
    Step(3);
    ASSERT_FLOAT_EQ(X(), 5.0f);
    animator->SetEnabled(false);
    Step(2);
    animator->SetEnabled(true);
    Step();
    // The fifth frame played: 5 * 1.25 = 6.25, with the two frames while off not counted. No
    // trigger is pending here, so an animator that had gone back to Idle would have left x at 5.
    EXPECT_FLOAT_EQ(X(), 6.25f);
}

TEST_F(AnimatorTest, AnEventWithoutAReceiverIsAnErrorNamingIt) {
    ScopedLogCapture logs;
    // The component stays attached and is only disabled, so the test also fixes that a disabled
    // component does not count as a receiver. The event at time 0 then has nowhere to go in the
    // very first frame.
    door->GetComponent<Marker>()->SetEnabled(false);
    animator->SetTrigger("Start");
    Step();
    EXPECT_TRUE(logs.Contains(LogLevel::Error,
                              "The event \"Mark\" of clip \"Move\" on \"Door\" has no receiver"));
}

class AnimatorTemplateTest : public ::testing::Test {
protected:
    // The files are written before the catalogue is made, because its constructor reads
    // catalog.json. Each ofstream is a temporary that closes at the end of its statement, so the
    // text is on disk by then.
    void SetUp() override {
        std::ofstream(folder / "catalog.json") << R"({"format": 1, "entries": [
            {"key": "Lamp", "type": "template", "file": "lamp.json"},
            {"key": "Broken", "type": "template", "file": "broken.json"}]})";
        // The controller is described once on the root and both children refer to it by name. Glow
        // widens x from 1 to 3 over 1 s, and Right plays it at half speed.
        std::ofstream(folder / "lamp.json") << R"({
          "name": "Lamp",
          "components": [{"type": "AnimatorControllers", "fields": {"controllers": {
            "Blink": {"parameters": {"On": "Bool"},
                      "clips": {"Glow": {"length": 1, "curves": [
                        {"property": "localScale.x", "keys": [[0, 1], [1, 3]]}]}},
                      "states": {"Dark": {}, "Lit": {"clip": "Glow"}},
                      "transitions": [{"from": "Dark", "to": "Lit",
                                       "conditions": [{"parameter": "On"}]}]}}}}],
          "children": [
            {"name": "Left", "components": [{"type": "Animator", "fields": {"controller": "Blink"}}]},
            {"name": "Right", "components": [{"type": "Animator", "fields": {"controller": "Blink",
                                                                             "speed": 0.5}}]}
          ]})";
        // No node here describes any controller, so the name "Missing" cannot be resolved.
        std::ofstream(folder / "broken.json") << R"({
          "name": "Broken",
          "children": [{"name": "Arm", "components": [
            {"type": "Animator", "fields": {"controller": "Missing"}}]}]})";
        catalog = std::make_unique<AssetCatalog>(AssetCatalogSettings{folder, {}, {}});
        // Templates name component types as text; Animator and AnimatorControllers have to be
        // registered before a template that uses them is instantiated.
        RegisterAnimationComponents(catalog->Components());
    }

    // Steps the runtime until the operation is done. On failure it returns an empty handle and
    // puts the reason in error; on success error is left untouched.
    Handle<GameObject> Instantiate(const char* key, std::string& error) {
        auto operation = catalog->Instantiate(key);
        EXPECT_TRUE(runtime.RunUntil([&] { return operation.IsDone(); }, 50'000'000));
        if (!operation.Succeeded()) {
            error = operation.Error();
            return {};
        }
        return operation.Result();
    }

    engine::testing::ScratchFolder scratch;
    // Initialised from scratch, which therefore has to be declared above it.
    std::filesystem::path folder = scratch.Path();
    testing::Runtime runtime{Frame};
    AnimatorManager animators{runtime.Loop()};
    std::unique_ptr<AssetCatalog> catalog;
};

TEST_F(AnimatorTemplateTest, AnimatorsOfATemplateShareTheControllerItDescribes) {
    std::string error;
    Handle<GameObject> lamp = Instantiate("Lamp", error);
    ASSERT_TRUE(lamp) << error;
    auto left = lamp->GetTransform().Find("Left")->GetGameObject().GetComponent<Animator>();
    auto right = lamp->GetTransform().Find("Right")->GetGameObject().GetComponent<Animator>();
    ASSERT_TRUE(left && right);
    // Compares identity, not content: both animators refer to one controller object.
    EXPECT_EQ(left->Controller(), right->Controller());
    left->SetBool("On", true);
    right->SetBool("On", true);
    // Four frames are 0.5 s. Left is at 1 + 2 * 0.5 = 2, while Right has played only 0.25 s and is
    // at 1 + 2 * 0.25 = 1.5.
    runtime.RunFrames(4);
    EXPECT_FLOAT_EQ(left->GetTransform().LocalScale().x, 2.0f);
    EXPECT_FLOAT_EQ(right->GetTransform().LocalScale().x, 1.5f) << "at half speed";
    EXPECT_FALSE(right->GetBool("Off")) << "an unknown parameter reads as false";
}

TEST_F(AnimatorTemplateTest, AControllerNameTheTemplateDoesNotDescribeFailsTheInstantiation) {
    std::string error;
    EXPECT_FALSE(Instantiate("Broken", error));
    // The error leads to the node by its path from the template's root, as well as naming the
    // controller it could not find.
    EXPECT_NE(error.find("Broken/Arm"), std::string::npos) << error;
    EXPECT_NE(error.find("no animator controller \"Missing\""), std::string::npos) << error;
}

}  // namespace
}  // namespace engine
