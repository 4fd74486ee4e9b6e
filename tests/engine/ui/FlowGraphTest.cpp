/*
 * Checks that a screen-flow graph written in JSON is parsed strictly, and that a controller
 * running such a graph shows and hides views as events move it between states. The parse tests
 * need no fixture: they compare error texts and lookups on the parsed graph. The controller tests
 * share a fixture with four visible, animated views, an inactive controller and a record of its
 * state changes. Setting the graph and then activating the controller's object enters the start
 * state. After that an event changes the state at once, while the views need stepped time to
 * finish their animations before visibility is read.
 */
#include "UiTestSupport.h"

#include "engine/base/log.h"
#include "engine/ui/FlowGraph.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/View.h"
#include "tests/support/KeepConnection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::UiTest;

struct MalformedCase {
    const char* name;
    const char* json;
    const char* message;  // the error, or its start where the parser's words follow
};

TEST(FlowGraphParseTest, MalformedGraphsAreRefusedWithTheReason) {
    // The texts pin how the failing place is written: dots between plain keys, quoted brackets
    // around a key that is empty or holds a space, and an index for a list item, as in
    // states.A.hide[1]. The graph's name joins the prefix when the document gives one. The "empty
    // start" row also defines a state named "", so looking the name up would succeed and the empty
    // name has to be refused for itself.
    const MalformedCase cases[] = {
        {"not JSON", "{ states: ", "Flow graph: not valid JSON: "},
        {"number too large", R"({"start": "A", "states": {"A": {}}, "views": [1e400]})",
         "Flow graph: not valid JSON: "},
        {"not an object", "[1, 2]", "Flow graph: expected an object, got an array"},
        {"no start", R"({"states": {"A": {}}})", "Flow graph: start: missing"},
        {"empty start", R"({"start": "", "states": {"": {}}})",
         "Flow graph: start: expected the name of a state, got \"\""},
        {"no states", R"({"start": "A"})", "Flow graph: states: missing"},
        {"empty states", R"({"start": "A", "states": {}})",
         "Flow graph: states: expected an object with at least one state, got {}"},
        {"unknown start", R"({"name": "G", "start": "B", "states": {"A": {}}})",
         "Flow graph 'G': start: expected the name of one of the states, got \"B\""},
        {"unknown target", R"({"start": "A", "states": {"A": {"on": {"Go": "Scaning"}}}})",
         "Flow graph: states.A.on.Go: expected the name of one of the states, got \"Scaning\""},
        {"unknown any target", R"({"start": "A", "states": {"A": {}}, "any": {"Go": "Z"}})",
         "Flow graph: any.Go: expected the name of one of the states, got \"Z\""},
        {"misspelt key", R"({"start": "A", "states": {"A": {"shwo": ["V"]}}})",
         "Flow graph: states.A.shwo: unknown key"},
        {"unknown top key", R"({"name": "G", "start": "A", "states": {"A": {}}, "extra": 1})",
         "Flow graph 'G': extra: unknown key"},
        {"show not a list", R"({"start": "A", "states": {"Photo Capture": {"show": "V"}}})",
         "Flow graph: states[\"Photo Capture\"].show: expected an array of view names, got a "
         "string"},
        {"hide with a number", R"({"start": "A", "states": {"A": {"hide": [3]}}})",
         "Flow graph: states.A.hide[0]: expected a view name, got an integer"},
        {"flag not a bool", R"({"start": "A", "states": {"A": {"instant": "yes"}}})",
         "Flow graph: states.A.instant: expected true or false, got a string"},
        {"target not a string", R"({"start": "A", "states": {"A": {"on": {"Go": 1}}}})",
         "Flow graph: states.A.on.Go: expected the name of a state, got an integer"},
        {"empty event", R"({"start": "A", "states": {"A": {"on": {"": "A"}}}})",
         "Flow graph: states.A.on[\"\"]: expected an event name, got an empty key"},
        {"shown and hidden",
         R"({"start": "A", "states": {"A": {"show": ["V"], "hide": ["W", "V"]}}})",
         "Flow graph: states.A.hide[1]: expected a view the state does not also show, got \"V\""},
        {"state not an object", R"({"start": "A", "states": {"A": 5}})",
         "Flow graph: states.A: expected an object, got an integer"},
    };
    for (const auto& c : cases) {
        try {
            (void)FlowGraph::Parse(c.json);
            // A non-fatal failure, so the remaining rows still run and the row's name tells which
            // document was accepted.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const FlowGraphError& error) {
            // The whole message, or its start where the parser's own words follow.
            const std::string expected = c.message;
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected) << c.name;
        }
    }
}

TEST(FlowGraphParseTest, GoodGraphReadsBack) {
    const FlowGraph graph = FlowGraph::Parse(R"({
        "name": "G", "start": "A", "views": ["Extra"],
        "states": {
            "A": {"show": ["V1"], "on": {"Next": "B"}},
            "B": {"show": ["V2"], "hide": ["V1"], "hideOthers": true, "instant": true}
        },
        "any": {"Next": "A", "Home": "A"}
    })");
    EXPECT_EQ(graph.Name(), "G");
    EXPECT_EQ(graph.StartState(), "A");
    // Extra is named by no state, only by the top-level list, and still counts as managed. V1 is
    // shown by A and hidden by B but must appear once.
    EXPECT_EQ(graph.ManagedViews(), (std::vector<std::string>{"Extra", "V1", "V2"}));
    EXPECT_EQ(graph.Target("A", "Next"), "B") << "a state's own transition wins";
    // B has no transitions of its own, so the lookup falls back to the "any" table; from A the
    // same event went to B.
    EXPECT_EQ(graph.Target("B", "Next"), "A");
    EXPECT_EQ(graph.Target("B", "Home"), "A");
    // An event found in neither table gives an empty optional, not an exception.
    EXPECT_FALSE(graph.Target("A", "Nothing").has_value());
    EXPECT_TRUE(graph.FindState("B")->hideOthers);
    EXPECT_TRUE(graph.FindState("B")->instant);
}

TEST(FlowGraphParseTest, MissingFileIsAnError) {
    // A file that can't be read raises the same error type as bad JSON, so a caller needs one
    // handler for both.
    EXPECT_THROW((void)FlowGraph::LoadFile("no-such-graph.json"), FlowGraphError);
}

// The path is Init, Scanning, Tools, then back and forth between Tools and TextTool, with Restart
// leading to Init from anywhere. The states clear the screen in different ways: Scanning hides
// InitView by name, Tools hides whatever it does not show, and TextTool hides nothing, so
// ToolsView stays up beneath it. The expected view lists below depend on these differences.
constexpr const char* CreationGraph = R"({
    "name": "Creation",
    "start": "Init",
    "states": {
        "Init": {"show": ["InitView"], "on": {"AppInitComplete": "Scanning"}},
        "Scanning": {"show": ["ScanningView"], "hide": ["InitView"],
                     "on": {"ShowCreationTools": "Tools"}},
        "Tools": {"show": ["ToolsView"], "hideOthers": true,
                  "on": {"ShowTextToolView": "TextTool"}},
        "TextTool": {"show": ["TextToolView"], "on": {"HideTextToolView": "Tools"}}
    },
    "any": {"Restart": "Init"}
})";

class FlowGraphTest : public UiTest {
protected:
    // Builds the screen without starting the flow: the views begin visible and the controller has
    // no graph yet. Both animations last 0.2, so a view being hidden still counts as visible until
    // time is stepped.
    FlowGraphTest() {
        for (const char* name : {"InitView", "ScanningView", "ToolsView", "TextToolView"}) {
            auto view = Box(name, Rect(0, 0, 1000, 2000))->AddComponent<View>();
            ViewAnimation animation;
            animation.duration = 0.2f;
            view->SetShowAnimation(animation);
            view->SetHideAnimation(animation);
        }
        controller = FlowGraphController::Create("Creation");
        // Subscribed before the start, so that entering the first state is recorded too. It has no
        // previous state, which gives ">Init".
        engine::testing::KeepConnection(controller->onStateChanged.Subscribe(
            [this](const std::string& from, const std::string& to) {
                transitions.push_back(from + ">" + to);
            }));
    }
    // Walks a fixed list of names, so the result's order does not depend on the order in which
    // views were shown. A destroyed view gives an empty handle and is skipped.
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        for (const char* name : {"InitView", "ScanningView", "ToolsView", "TextToolView"}) {
            if (Handle<View> view = View::Find(name); view && view->IsVisible()) {
                names.emplace_back(name);
            }
        }
        return names;
    }
    // The graph has to be in place before the object is activated, because activation is what
    // enters the start state.
    void Start() {
        controller->SetGraph(FlowGraph::Parse(CreationGraph));
        controller->GetGameObject().SetActive(true);
    }

    Handle<FlowGraphController> controller;
    // Each change as "from>to", in the order the controller reported them.
    std::vector<std::string> transitions;
};

TEST_F(FlowGraphTest, StartsFromAKnownScreen) {
    EXPECT_EQ(Shown().size(), 4u);
    EXPECT_FALSE(controller->HasStarted()) << "inactive until activated";
    Start();
    EXPECT_EQ(controller->CurrentState(), "Init");
    // Read without stepping time: entering the start state puts the other managed views away at
    // once, skipping their 0.2 hide animation.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"InitView"}));
    EXPECT_FALSE(View::Find("ToolsView")->GetGameObject().ActiveSelf()) << "hidden at once";
    EXPECT_EQ(transitions, (std::vector<std::string>{">Init"}));
}

TEST_F(FlowGraphTest, MovesThroughStatesOnEvents) {
    Start();
    EXPECT_TRUE(FlowGraphController::Broadcast("AppInitComplete"));
    EXPECT_EQ(controller->CurrentState(), "Scanning");
    // The state name has already changed; the step lets InitView's hide animation run out, or it
    // would still be listed.
    Step(2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"ScanningView"}));

    // Two events with no step between them, so TextTool is entered while the view changes made for
    // Tools are still under way.
    EXPECT_TRUE(controller->SendEvent("ShowCreationTools"));
    EXPECT_TRUE(controller->SendEvent("ShowTextToolView"));
    Step(2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"ToolsView", "TextToolView"}));
    EXPECT_TRUE(controller->SendEvent("HideTextToolView"));
    Step(2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"ToolsView"})) << "hideOthers";
    // Tools does not list Restart, so this transition comes from the "any" table.
    EXPECT_TRUE(controller->SendEvent("Restart"));
    EXPECT_EQ(controller->CurrentState(), "Init");
    EXPECT_EQ(transitions,
              (std::vector<std::string>{">Init", "Init>Scanning", "Scanning>Tools",
                                        "Tools>TextTool", "TextTool>Tools", "Tools>Init"}));
}

TEST_F(FlowGraphTest, UnknownEventIsLoggedAndIgnored) {
    Start();
    controller->SendEvent("AppInitComplete");
    ScopedLogCapture capture;
    // The graph knows this event, but only as a way out of Tools; from Scanning it is refused, and
    // false tells the sender so.
    EXPECT_FALSE(controller->SendEvent("ShowTextToolView"));
    EXPECT_EQ(controller->CurrentState(), "Scanning");
    EXPECT_TRUE(capture.Contains(
        LogLevel::Warning,
        "Event 'ShowTextToolView' ignored: no transition from state 'Scanning' of graph "
        "'Creation'"));
    // Broadcast returns false when no controller acted on the event.
    EXPECT_FALSE(FlowGraphController::Broadcast("NoSuchEvent"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Event 'NoSuchEvent' ignored"));
    // Just ">Init" and "Init>Scanning": the ignored events reported no change.
    EXPECT_EQ(transitions.size(), 2u);
}

TEST_F(FlowGraphTest, EventsSentWhileEnteringAStateWaitForIt) {
    // The handler fires while Scanning is still being entered, so its broadcast is nested inside
    // the outer SendEvent. The event is valid only from Scanning, so it has to be held until the
    // entry is complete.
    engine::testing::KeepConnection(View::Find("ScanningView")->onShowStarted.Subscribe([] {
        FlowGraphController::Broadcast("ShowCreationTools");
    }));
    Start();
    controller->SendEvent("AppInitComplete");
    EXPECT_EQ(controller->CurrentState(), "Tools");
    // The order shows the held event ran after the change to Scanning was reported, and before the
    // outer SendEvent returned, as no time is stepped here.
    EXPECT_EQ(transitions, (std::vector<std::string>{">Init", "Init>Scanning", "Scanning>Tools"}));
}

TEST_F(FlowGraphTest, MissingViewIsReportedAndTheRestStillChanges) {
    ScopedLogCapture capture;
    // Removed before the start, so the graph names a view that can't be found when Scanning is
    // entered.
    Object::DestroyImmediate(View::Find("ScanningView"));
    Start();
    controller->SendEvent("AppInitComplete");
    EXPECT_EQ(controller->CurrentState(), "Scanning");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "View 'ScanningView' to show in state 'Scanning' was not found"));
    Step(2);
    // InitView was still hidden although the view to show was missing, so nothing is left on
    // screen.
    EXPECT_TRUE(Shown().empty());
}

TEST_F(FlowGraphTest, ControllersAreFoundByName) {
    EXPECT_EQ(controller->GetGameObject().Name(), "GraphController - Creation");
    // The lookup takes the bare graph name, not the object's prefixed one, and works while the
    // controller is inactive.
    EXPECT_EQ(FlowGraphController::Find("Creation").Get(), controller.Get());
    EXPECT_FALSE(FlowGraphController::Find("Other"));
    ScopedLogCapture capture;
    // Start() was not called, so even an event that the start state would accept is refused with a
    // warning.
    EXPECT_FALSE(controller->SendEvent("AppInitComplete"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "has no running graph"));
}

TEST_F(FlowGraphTest, GraphLoadsFromAFile) {
    const std::filesystem::path path = "creation-graph.json";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // LoadFile reads it.
    std::ofstream(path) << CreationGraph;
    controller->SetGraph(FlowGraph::LoadFile(path.string()));
    controller->GetGameObject().SetActive(true);
    EXPECT_EQ(controller->CurrentState(), "Init");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace engine
