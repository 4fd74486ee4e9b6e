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
    const char* message;  // a fragment the error must contain
};

TEST(FlowGraphParseTest, MalformedGraphsAreRefusedWithTheReason) {
    const MalformedCase cases[] = {
        {"not JSON", "{ states: ", "not valid JSON"},
        {"number too large", R"({"start": "A", "states": {"A": {}}, "views": [1e400]})",
         "not valid JSON"},
        {"not an object", "[1, 2]", "must be a JSON object"},
        {"no start", R"({"states": {"A": {}}})", "missing start state"},
        {"no states", R"({"start": "A"})", "'states' must be an object with at least one state"},
        {"empty states", R"({"start": "A", "states": {}})", "at least one state"},
        {"unknown start", R"({"name": "G", "start": "B", "states": {"A": {}}})",
         "Flow graph 'G': start state 'B' is not one of the states"},
        {"unknown target", R"({"start": "A", "states": {"A": {"on": {"Go": "Scaning"}}}})",
         "state 'A': event 'Go' leads to unknown state 'Scaning'"},
        {"unknown any target", R"({"start": "A", "states": {"A": {}}, "any": {"Go": "Z"}})",
         "'any': event 'Go' leads to unknown state 'Z'"},
        {"misspelt key", R"({"start": "A", "states": {"A": {"shwo": ["V"]}}})",
         "state 'A': unknown key 'shwo'"},
        {"unknown top key", R"({"start": "A", "states": {"A": {}}, "extra": 1})",
         "unknown key 'extra'"},
        {"show not a list", R"({"start": "A", "states": {"A": {"show": "V"}}})",
         "state 'A': 'show' must be a list of view names"},
        {"hide with a number", R"({"start": "A", "states": {"A": {"hide": [3]}}})",
         "'hide' must be a list of view names"},
        {"flag not a bool", R"({"start": "A", "states": {"A": {"instant": "yes"}}})",
         "'instant' must be true or false"},
        {"target not a string", R"({"start": "A", "states": {"A": {"on": {"Go": 1}}}})",
         "event 'Go' must name a state"},
        {"shown and hidden", R"({"start": "A", "states": {"A": {"show": ["V"], "hide": ["V"]}}})",
         "view 'V' is both shown and hidden"},
        {"state not an object", R"({"start": "A", "states": {"A": 5}})", "state 'A': must be"},
    };
    for (const auto& c : cases) {
        try {
            (void)FlowGraph::Parse(c.json);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const FlowGraphError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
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
    EXPECT_EQ(graph.ManagedViews(), (std::vector<std::string>{"Extra", "V1", "V2"}));
    EXPECT_EQ(graph.Target("A", "Next"), "B") << "a state's own transition wins";
    EXPECT_EQ(graph.Target("B", "Next"), "A");
    EXPECT_EQ(graph.Target("B", "Home"), "A");
    EXPECT_FALSE(graph.Target("A", "Nothing").has_value());
    EXPECT_TRUE(graph.FindState("B")->hideOthers);
    EXPECT_TRUE(graph.FindState("B")->instant);
}

TEST(FlowGraphParseTest, MissingFileIsAnError) {
    EXPECT_THROW((void)FlowGraph::LoadFile("no-such-graph.json"), FlowGraphError);
}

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
    FlowGraphTest() {
        for (const char* name : {"InitView", "ScanningView", "ToolsView", "TextToolView"}) {
            auto view = Box(name, Rect(0, 0, 1000, 2000))->AddComponent<View>();
            ViewAnimation animation;
            animation.duration = 0.2f;
            view->SetShowAnimation(animation);
            view->SetHideAnimation(animation);
        }
        controller = FlowGraphController::Create("Creation");
        engine::testing::KeepConnection(controller->onStateChanged.Subscribe(
            [this](const std::string& from, const std::string& to) {
                transitions.push_back(from + ">" + to);
            }));
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        for (const char* name : {"InitView", "ScanningView", "ToolsView", "TextToolView"}) {
            if (Handle<View> view = View::Find(name); view && view->IsVisible()) {
                names.emplace_back(name);
            }
        }
        return names;
    }
    void Start() {
        controller->SetGraph(FlowGraph::Parse(CreationGraph));
        controller->GetGameObject().SetActive(true);
    }

    Handle<FlowGraphController> controller;
    std::vector<std::string> transitions;
};

TEST_F(FlowGraphTest, StartsFromAKnownScreen) {
    EXPECT_EQ(Shown().size(), 4u);
    EXPECT_FALSE(controller->HasStarted()) << "inactive until activated";
    Start();
    EXPECT_EQ(controller->CurrentState(), "Init");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"InitView"}));
    EXPECT_FALSE(View::Find("ToolsView")->GetGameObject().ActiveSelf()) << "hidden at once";
    EXPECT_EQ(transitions, (std::vector<std::string>{">Init"}));
}

TEST_F(FlowGraphTest, MovesThroughStatesOnEvents) {
    Start();
    EXPECT_TRUE(FlowGraphController::Broadcast("AppInitComplete"));
    EXPECT_EQ(controller->CurrentState(), "Scanning");
    Step(2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"ScanningView"}));

    EXPECT_TRUE(controller->SendEvent("ShowCreationTools"));
    EXPECT_TRUE(controller->SendEvent("ShowTextToolView"));
    Step(2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"ToolsView", "TextToolView"}));
    EXPECT_TRUE(controller->SendEvent("HideTextToolView"));
    Step(2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"ToolsView"})) << "hideOthers";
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
    EXPECT_FALSE(controller->SendEvent("ShowTextToolView"));
    EXPECT_EQ(controller->CurrentState(), "Scanning");
    EXPECT_TRUE(capture.Contains(
        LogLevel::Warning,
        "Event 'ShowTextToolView' ignored: no transition from state 'Scanning' of graph "
        "'Creation'"));
    EXPECT_FALSE(FlowGraphController::Broadcast("NoSuchEvent"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Event 'NoSuchEvent' ignored"));
    EXPECT_EQ(transitions.size(), 2u);
}

TEST_F(FlowGraphTest, EventsSentWhileEnteringAStateWaitForIt) {
    engine::testing::KeepConnection(View::Find("ScanningView")->onShowStarted.Subscribe([] {
        FlowGraphController::Broadcast("ShowCreationTools");
    }));
    Start();
    controller->SendEvent("AppInitComplete");
    EXPECT_EQ(controller->CurrentState(), "Tools");
    EXPECT_EQ(transitions, (std::vector<std::string>{">Init", "Init>Scanning", "Scanning>Tools"}));
}

TEST_F(FlowGraphTest, MissingViewIsReportedAndTheRestStillChanges) {
    ScopedLogCapture capture;
    Object::DestroyImmediate(View::Find("ScanningView"));
    Start();
    controller->SendEvent("AppInitComplete");
    EXPECT_EQ(controller->CurrentState(), "Scanning");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "View 'ScanningView' to show in state 'Scanning' was not found"));
    Step(2);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(FlowGraphTest, ControllersAreFoundByName) {
    EXPECT_EQ(controller->GetGameObject().Name(), "GraphController - Creation");
    EXPECT_EQ(FlowGraphController::Find("Creation").Get(), controller.Get());
    EXPECT_FALSE(FlowGraphController::Find("Other"));
    ScopedLogCapture capture;
    EXPECT_FALSE(controller->SendEvent("AppInitComplete"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "has no running graph"));
}

TEST_F(FlowGraphTest, GraphLoadsFromAFile) {
    const std::filesystem::path path = "creation-graph.json";
    std::ofstream(path) << CreationGraph;
    controller->SetGraph(FlowGraph::LoadFile(path.string()));
    controller->GetGameObject().SetActive(true);
    EXPECT_EQ(controller->CurrentState(), "Init");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace engine
