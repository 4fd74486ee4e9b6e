#pragma once
// The running module, assembled in one place: the engine's frame machinery (frame loop,
// main-thread queue, coroutine scheduler, world with its scene manager), the input hub with the
// scripted touches it reads unless given another source, the gesture layer on the main camera's
// rays, the UI event system, the tween manager,
// the animator manager, the render pipeline, and the module itself (settings, the app-wide wiring
// with the asset catalogue, the scenes) with its subsystems. The JNI bridge, the desktop runner and
// the module-level tests all run the module through it; none assembles its own.
//
// The frame protocol. One frame runs these phases in order, each handler at its order within
// its phase:
//
//   Input        (0)    the main-thread queue: host messages, worker results, posted work
//                (50)   the input hub takes the touch source's events and builds this frame's
//                       snapshot of fingers; from here to the next frame every reader (UI,
//                       gestures, AR taps) sees the same fingers
//                (75)   the gesture layer: touch-down notifications and selection by touch
//                (100)  the UI event system dispatches pointer events from that snapshot
//                (100)  the renderer completes GPU read-backs whose fence has signalled
//   Update       (-100) services' Tick, app-wide context first, then the scene's
//                (0)    pending asynchronous scene loads, components' Start, then their Update
//   Coroutines          tasks resumed after NextFrame, Delay, DelayRealtime and WaitUntil
//   Tweens              tweens and sequences advance (game or real time)
//   LateUpdate   (-100) animators step: transitions, clip time, events, then the pose
//                (0)    components' LateUpdate
//   Render              the pipeline draws every enabled camera, lowest depth first, into its
//                       target (the screen when it has none); the UI canvases with them
//   EndOfFrame          tasks resumed after EndOfFrame: screen captures and read-backs see the
//                       finished frame with its UI; then (1,000,000) the screen is presented
//   Destroy             objects destroyed during the frame are removed
//
// A scene load asked for during a frame takes effect at the next Update phase, never inside the
// caller's stack.
//
// Time: with a fixed delta (tests, the simulator) every frame advances game time and the
// simulated real clock by that delta, so real-time waits are as deterministic as game-time ones;
// without one the caller paces frames in real time (RunRealtime, or RunFrame with the delta of
// its own engine::FramePacer, as the JNI bridge does).
//
// The screen (engine::Screen): the entry point sets its pixel size and safe area, the simulated
// phone from its device description, the JNI bridge from its host's display; the pipeline brings
// the headless surface to that size before each frame.
//
// Drawing needs the GraphicsDevice, which the entry point installs before building this (see
// GraphicsDevice.h); without one, construction fails saying how to install it. A run that only
// exercises logic may turn rendering off, and must then make no GPU resources either.
//
// Teardown, in reverse: the module (scene and app-wide contexts disposed), the renderer,
// animators, tweens, UI events, the gesture layer, the hub, then the world (objects get OnDisable
// and OnDestroy), the scheduler (waiting tasks end cancelled), the queue and the loop.
//
// Adapters: the entry point hands the module its platform services in TrelkModuleOptions; for
// those it leaves out this brings the desktop ones (the FFmpeg recorder and movie player, the
// libcurl HTTP transport, the device source that reads the running system, the audio output that
// records the plays), which live as long as the module.
//
// Main thread: everything here runs on the thread that built it. One per process at a time.

#include "engine/input/InputHub.h"
#include "engine/input/ScriptedTouches.h"
#include "engine/scene/Runtime.h"
#include "module/core/TrelkModule.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace engine {
class AnimatorManager;
class EventSystem;
class GestureLayer;
class RenderPipeline;
class TweenManager;
}  // namespace engine

namespace trelk {

class VideoAdapter;

struct TrelkRuntimeOptions {
    TrelkModuleOptions Module;
    // Puts the subsystems above the core into the module, before it starts. The default is the
    // whole module (UseTrelkSubsystems); empty leaves the core alone.
    std::function<void(TrelkModule&)> Wiring = DefaultWiring();
    // Seconds every frame advances (tests and the simulator); empty: real time.
    std::optional<double> FixedDelta = engine::testing::Runtime::DefaultDelta;
    // Each frame waits for the worker jobs started before it and resumes them in start order
    // (engine::Scheduler's lockstep): the simulator's runs then give the same frames and events
    // every time. Off where frames must keep coming while workers run (a phone, most tests).
    bool WorkersInLockstep = false;
    // Draw frames. Needs an installed GraphicsDevice.
    bool Render = true;
    // The colour emoji font every font falls back to (a platform font, not part of the pack);
    // empty or missing: emoji show as missing glyphs, with a warning.
    std::filesystem::path EmojiFont = DefaultEmojiFont();

    [[nodiscard]] static std::function<void(TrelkModule&)> DefaultWiring();
    // The system's colour emoji font: Android's, else Debian's (fonts-noto-color-emoji).
    [[nodiscard]] static std::filesystem::path DefaultEmojiFont();
};

class TrelkRuntime {
public:
    // Builds the engine and the module (reads the settings, opens the preferences: SettingsError,
    // PreferencesError) and wires the subsystems; nothing runs until Start. Throws GraphicsError
    // (NotInstalled) when rendering without an installed device.
    explicit TrelkRuntime(TrelkRuntimeOptions options);
    ~TrelkRuntime();
    TrelkRuntime(const TrelkRuntime&) = delete;
    TrelkRuntime& operator=(const TrelkRuntime&) = delete;

    // Builds the app-wide context and loads the start-up scene (see TrelkModule::Start). When
    // drawing, the UI's fonts follow: the emoji fallback at once, the pack's "UIFonts" (by their
    // names, "DefaultFont" the default) once the catalogue has loaded them, a few frames later.
    void Start();

    // Fixed-delta runs only (std::logic_error otherwise).
    void Step();
    void RunFrames(int frames);
    // Steps until `done` holds, checking before each frame, at most `maxFrames` frames; returns
    // whether it held.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 600);
    // One frame advancing game time by `deltaSeconds` (real-time runs pacing their own frames).
    void RunFrame(double deltaSeconds);
    // Real-time runs: frames paced to the target frame rate while `keepRunning` holds (see
    // engine::Runtime::RunRealtime).
    int64_t RunRealtime(const std::function<bool()>& keepRunning);

    [[nodiscard]] engine::Runtime& Engine() { return *_runtime; }
    [[nodiscard]] engine::FrameLoop& Loop() { return _runtime->Loop(); }
    [[nodiscard]] engine::MainThreadQueue& Queue() { return _runtime->Queue(); }
    // Pause, low memory and quit moments; the entry point raises them (see ApplicationLifecycle).
    [[nodiscard]] engine::ApplicationLifecycle& Lifecycle() { return _runtime->Lifecycle(); }
    [[nodiscard]] engine::World& GetWorld() { return _runtime->GetWorld(); }
    [[nodiscard]] engine::SceneManager& Scenes() { return _runtime->Scenes(); }
    [[nodiscard]] engine::InputHub& Input() { return *_input; }
    // The hub's source unless another was set on it (a window's mouse, a phone's touches).
    [[nodiscard]] engine::ScriptedTouches& Touches() { return _touches; }
    [[nodiscard]] engine::GestureLayer& Gestures() { return *_gestures; }
    [[nodiscard]] engine::EventSystem& Events() { return *_events; }
    [[nodiscard]] engine::TweenManager& Tweens() { return *_tweens; }
    [[nodiscard]] engine::AnimatorManager& Animators() { return *_animators; }
    // Null when rendering is off.
    [[nodiscard]] engine::RenderPipeline* Pipeline() { return _pipeline.get(); }
    [[nodiscard]] TrelkModule& Module() { return *_module; }
    [[nodiscard]] std::optional<double> FixedDelta() const { return _fixedDelta; }

private:
    void UseUiFonts();

    std::optional<double> _fixedDelta;
    std::filesystem::path _emojiFont;
    bool _render = true;
    bool _usesUiFonts = false;
    std::unique_ptr<engine::Runtime> _runtime;
    engine::testing::Runtime* _fixed = nullptr;  // _runtime, when it steps with a fixed delta
    engine::ScriptedTouches _touches;
    std::unique_ptr<engine::InputHub> _input;
    std::unique_ptr<engine::GestureLayer> _gestures;
    std::unique_ptr<engine::EventSystem> _events;
    std::unique_ptr<engine::TweenManager> _tweens;
    std::unique_ptr<engine::AnimatorManager> _animators;
    std::unique_ptr<engine::RenderPipeline> _pipeline;
    // The default video services, unless the options brought their own; outlives the module.
    std::unique_ptr<VideoAdapter> _video;
    // The default HTTP transport (libcurl), device source and audio output, unless the options
    // brought their own.
    std::unique_ptr<platform::IHttpClientFactory> _http;
    std::unique_ptr<platform::IDeviceInfo> _deviceInfo;
    std::unique_ptr<platform::IAudioPlayer> _audio;
    std::unique_ptr<TrelkModule> _module;
};

}  // namespace trelk
