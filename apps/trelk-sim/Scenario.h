#pragma once
// A scenario for `trelk-sim run`: simulated phones in one room, each with the timeline of what
// its user and its host app do. The phones play one after the other, in the file's order (phone
// B starts once phone A's timeline has ended); they share the devserver, so what one publishes
// the next can open.
//
// A phone may also take "resolveError": [x, y, z], metres its cloud anchor client puts every
// resolved anchor off from where the service says it is (a resolve that lands wrong, so that a
// run can show what checks the rebuilt content catch).
//
//   {"name": "one tap on the floor", "room": "LivingRoom", "screen": [360, 780],
//    "waitLimitSeconds": 120,
//    "phones": [{"name": "A", "start": "Door", "safeInsets": [0, 48, 0, 0], "scannedBefore": true,
//                "device": {"permissions": {"camera": "granted"}},
//                "projectConfiguration": {"AllowDynamicContentPlacementView": true},
//                "steps": [{"host": "SetFirebaseToken"}, {"host": "CreateSpray"},
//                          {"wait": {"signal": "AppInitViewHiddenSignal"}},
//                          {"wait": {"planes": 1}}, {"tap": [180, 390]},
//                          {"wait": {"signal": "SessionAnchorGeneratedSignal"}},
//                          {"screenshot": "anchored"}]}]}
//
// Each step is an object with exactly one action key (plus that action's options):
//   host        a host-to-module message: "SetFirebaseToken" (the run's token), "CreateSpray",
//               "EditSpray", "LiveViewSpray", "LiveViewSprayList"; "argument" is its text, or
//               "@uploaded" for the id the devserver gave the last upload of the run
//   wait        a condition, one of {"signal": NAME} (a signal of the module's catalogue),
//               {"scene": NAME} (loaded), {"hostCall": METHOD} (the module called the host),
//               {"view": NAME} (a view of that name is shown), {"planes": N} (the AR session
//               tracks N planes), {"upload": true} (the host's upload after a publish is done),
//               {"log": TEXT} (a module log line contains TEXT); "within": game seconds allowed
//               (default the scenario's waitLimitSeconds). An event counts when it happened
//               since the last wait for the same thing.
//   hold        game seconds to let pass (a user holding still, a camera path playing)
//   camera      the camera's room pose from now on: {"viewpoint": NAME}, {"position": [x,y,z],
//               "lookAt": [x,y,z]} or {"path": {"keys": [...]}} (a camera path, see CameraPath.h)
//   tap         [x, y] screen pixels (origin bottom-left)
//   drag        {"from": [x,y], "to": [x,y], "seconds": S}
//   pinch       {"center": [x,y], "from": D, "to": D, "seconds": S} (finger distance in pixels)
//   twist       {"center": [x,y], "radius": R, "degrees": A, "seconds": S}
//   press       {"view": NAME, "button": PATH}: clicks the button (or flips the toggle) at
//               PATH below the view (or below the canvas of that name, for controls outside any
//               view; "*" in PATH is the first active child, a list's first item) once the view is shown and the control is there and interactable, waiting
//               as a user does, at most "within" game seconds (default waitLimitSeconds)
//   type        {"view": NAME, "field": PATH, "text": T, "submit": true}, waiting as press does
//   device      a device script (permission, gallery pick, share and location answers; see
//               platform/device/DesktopDeviceScript.h)
//   screenshot  NAME: the next frame, saved as NAME.png, with the bare camera picture beside it
//   lifecycle   "pause", "resume", "lowMemory" or "quit"
//   fire        NAME: a signal of the module's catalogue that carries nothing, fired on the
//               phone's app-wide bus (what a debug menu does: a step of the app's flow that has
//               no screen to press)
//   phase       NAME: the steps from here to the next phase are one phase of the run (its
//               progress and time are reported under that name)
//
// Reading is strict: unknown keys, wrong types, repeated keys, unknown signals or host names
// are errors naming the phone, the step and its line, then the key inside the step
// ("phone A, step 4 (drag, line 12): drag.to: expected an array of 2 items, got 3 items").
// Views, buttons and viewpoints are checked when the step runs (they exist only then), with
// the same naming.

#include "engine/base/math.h"
#include "platform/ar/ArTypes.h"
#include "platform/ar/simulated/CameraPath.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trelk::sim {

class ScenarioError : public std::runtime_error {
public:
    ScenarioError(const std::string& message, int line);

    // The line of the scenario's text the message names; 0 when the text is not JSON (the
    // parser's message says where it stopped).
    [[nodiscard]] int Line() const { return _line; }

private:
    int _line;
};

enum class StepKind {
    Host,
    Wait,
    Hold,
    Camera,
    Tap,
    Drag,
    Pinch,
    Twist,
    Press,
    Type,
    Device,
    Screenshot,
    Lifecycle,
    Phase,
    Fire
};

enum class WaitKind { Signal, Scene, HostCall, View, Planes, Upload, Log };

struct ScenarioStep {
    StepKind Kind = StepKind::Hold;
    // The step's action key ("tap") and where it stands, for messages:
    // "phone A, step 4 (tap, line 12)".
    std::string Action;
    std::string Where;
    int Line = 0;

    // host
    std::string Method;
    std::string Argument;
    bool ArgumentIsUpload = false;
    // wait
    WaitKind Wait = WaitKind::Signal;
    std::string Name;  // signal, scene, host method, view, log text
    int Count = 0;     // planes
    std::optional<float> Within;
    // hold, drag, pinch, twist
    float Seconds = 0.0f;
    // camera: a viewpoint name, a pose or a path
    std::string Viewpoint;
    std::optional<platform::Pose> Pose;
    std::optional<platform::CameraPath> Path;
    // tap, drag from, pinch and twist centre
    engine::Vector2 At;
    engine::Vector2 To;
    float From = 0.0f;  // pinch distance
    float Until = 0.0f;
    float Radius = 0.0f;
    float Degrees = 0.0f;
    // press, type
    std::string View;
    std::string Control;
    std::string Text;
    bool Submit = false;
    // device
    nlohmann::json Script;
    // screenshot
    std::string Shot;
    // lifecycle: "pause", "resume", "lowMemory", "quit"
    std::string Moment;
    // phase and fire: the phase's or the signal's name (in Name)
};

struct ScenarioPhone {
    std::string Name;
    int Line = 0;
    // A viewpoint of the room, else the pose.
    std::string StartViewpoint;
    platform::Pose StartPose;
    // Left, top, right, bottom pixels the host reports as unsafe.
    std::optional<engine::Vector4> SafeInsets;
    nlohmann::json DeviceScript;
    // The user has scanned for a surface on this phone before (the app skips its first-time
    // scanning tutorial).
    bool ScannedBefore = false;
    // Switches of the project configuration this phone's build has (as a host app's build
    // settings would give it), by key: "AllowDynamicContentPlacementView", "AllowAnalytics",
    // "AllowLogTracking", "IsMergedBuild". The rest comes from the settings folder.
    std::map<std::string, bool> ProjectConfiguration;
    // Metres off that the phone's cloud anchor client resolves anchors (zero: where they are).
    engine::Vector3 ResolveError = engine::Vector3::Zero();
    std::vector<ScenarioStep> Steps;
};

struct Scenario {
    std::string Name;
    // A sample room's name ("LivingRoom") or a room file's path.
    std::string Room;
    int ScreenWidth = 540;
    int ScreenHeight = 1170;
    float WaitLimitSeconds = 300.0f;
    std::vector<ScenarioPhone> Phones;
};

inline constexpr size_t MaxPhones = 8;
inline constexpr size_t MaxSteps = 2000;

// `source` names the text in messages (its file name). Throws ScenarioError.
[[nodiscard]] Scenario ReadScenario(std::string_view text, const std::string& source);

// The scenario on a screen of another size: its screen points, distances and safe insets scaled
// with it (each axis by its own ratio; distances by the width's).
void ResizeScreen(Scenario& scenario, int width, int height);

// The signal names a wait may use (the module's whole catalogue), sorted.
[[nodiscard]] const std::vector<std::string>& CatalogueSignalNames();
// Those of them that carry nothing, which a "fire" step may fire, sorted.
[[nodiscard]] const std::vector<std::string>& FireableSignalNames();

}  // namespace trelk::sim
