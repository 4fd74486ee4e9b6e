// Per-frame cost of the simulated phone and of the module's AR components, in the living room
// with plane detection on, the camera sweeping from the door to the window and back:
//
//   BM_SimulatedDeviceFrame/1  the device's frame on a 540 x 1170 camera image: the room drawn
//                              into the camera image (waited for with a one-pixel read, so the
//                              GPU work is in the figure; on this machine Mesa's llvmpipe draws on
//                              the CPU), plane discovery and updates, feature points, one hit test
//                              from the screen centre
//   BM_SimulatedDeviceFrame/0  the same without the camera image
//   BM_ModuleArComponents      one frame of the creation scene's AR components (session frame
//                              hand-out to the managers, plane and point visuals, plane focus,
//                              reticle, the creation manager's tap check), timed without the
//                              device's own work
//
// Run: build/bench/bench_ar (the module's AR components must stay under 0.3 ms a frame).

#include "engine/assets/AssetCatalog.h"
#include "engine/base/Screen.h"
#include "engine/di/DiContext.h"
#include "engine/di/InjectGameObject.h"
#include "engine/di/SignalBus.h"
#include "engine/input/InputHub.h"
#include "engine/input/ScriptedTouches.h"
#include "engine/render/EglPlatform.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Readback.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/World.h"
#include "engine/storage/Preferences.h"
#include "engine/tween/TweenManager.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/ArInstallers.h"
#include "module/core/ActiveTrelkIdHolder.h"
#include "module/core/AppController.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/SceneInstallers.h"
#include "module/core/SceneLoader.h"
#include "module/core/SignalsInstaller.h"
#include "module/core/WiringSlots.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionObjects.h"
#include "platform/ar/simulated/SimulatedArDevice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// One size serves the screen, the headless graphics surface and the camera image, so the three
// cannot drift apart.
constexpr int Width = 540;
constexpr int Height = 1170;

// Read from the source tree through the TRELK_SOURCE_DIR macro, so that tree has to be present
// when the benchmark runs, not just when it is built.
platform::SimulatedRoom Room() {
    return platform::LoadRoomFile(std::filesystem::path(TRELK_SOURCE_DIR) /
                                  "assets/sources/rooms/LivingRoom.json");
}

// The path returns to the door pose it started from, so restarting it after its last key at 8
// causes no jump in the camera. The room file must define both viewpoints, as the lookups are
// dereferenced directly.
platform::CameraPath Sweep(const platform::SimulatedRoom& room) {
    const platform::Pose door = room.FindViewpoint("Door")->pose;
    const platform::Pose window = room.FindViewpoint("Window")->pose;
    return platform::CameraPath({{0.0f, door}, {4.0f, window}, {8.0f, door}});
}

platform::SimulatedArDeviceOptions Options(bool image) {
    platform::SimulatedArDeviceOptions options;
    options.RenderCameraImage = image;
    options.ImageWidth = Width;
    options.ImageHeight = Height;
    return options;
}

// The library may call a benchmark function several times while it settles on an iteration count,
// and the graphics device belongs to the process. The check installs it on the first call and
// keeps it for later ones.
void InstallScreen() {
    engine::Screen::SetResolution(Width, Height);
    if (!engine::GraphicsDevice::Exists()) {
        engine::GraphicsDevice::Install(engine::EglPlatform::CreateHeadless(Width, Height));
    }
}

// Drives the simulated device directly, with no runtime or module code around it. The argument
// chooses whether the camera image is drawn, so the difference between the two runs is the cost of
// drawing and reading it.
void BM_SimulatedDeviceFrame(benchmark::State& state) {
    const bool image = state.range(0) != 0;
    if (image) {
        InstallScreen();
    }
    const platform::SimulatedRoom room = Room();
    platform::SimulatedArDevice device(room, Options(image));
    device.SetPlaneDetectionEnabled(true);
    device.SetFeaturePointsEnabled(true);
    std::vector<platform::ArDeviceHit> hits;
    int frame = 0;
    for (auto _ : state) {
        // The post-increment makes the test true on the first iteration, which gives the device
        // its initial path. At 1/60 s a frame, 480 frames are 8 s, the length of the sweep, so it
        // starts again just as it ends.
        if (frame++ % 480 == 0) {
            device.SetCameraPath(Sweep(room));
        }
        // A fixed step rather than measured time, so the device sees the same sequence of frames
        // however fast the machine is.
        device.Update(1.0f / 60.0f);
        const platform::Pose camera = device.CameraPose();
        // The ray leaves the camera position along its forward direction, which is the line
        // through the screen centre. The hits vector lives outside the loop so its storage can be
        // reused between frames.
        benchmark::DoNotOptimize(device.Raycast({camera.position, camera.Forward()},
                                                platform::TrackableType::PlaneWithinPolygon, hits));
        if (image) {
            benchmark::DoNotOptimize(engine::ReadPixels(device.CameraTarget().get(), {0, 0, 1, 1}));
        }
    }
    // Read once after the loop, so this is the number of planes the device holds at the end of the
    // run, not an average over frames.
    state.counters["planes"] = static_cast<double>(device.Planes().size());
}
BENCHMARK(BM_SimulatedDeviceFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Forwards to the simulated phone and keeps the time its frames take, so that the rest of the
// frame is the module's.
class TimedDevice final : public platform::IArDevice {
public:
    // Keeps only a reference, so the simulated device must outlive this wrapper.
    explicit TimedDevice(platform::SimulatedArDevice& device) : _device(device) {}
    // Grows with each Update until the caller sets it back to zero. The module benchmark does so
    // before each step.
    Clock::duration spent{};

    void Reset() override { _device.Reset(); }
    // The one call that is timed. The other methods forward without a clock, so whatever the
    // module spends in them, hit tests included, stays in the module's figure.
    void Update(float deltaSeconds) override {
        const auto start = Clock::now();
        _device.Update(deltaSeconds);
        spent += Clock::now() - start;
    }
    uint64_t SessionNumber() const override { return _device.SessionNumber(); }
    platform::ArSessionState SessionState() const override { return _device.SessionState(); }
    platform::TrackingState CameraTrackingState() const override {
        return _device.CameraTrackingState();
    }
    platform::Pose CameraPose() const override { return _device.CameraPose(); }
    float VerticalFieldOfView() const override { return _device.VerticalFieldOfView(); }
    float NearClipPlane() const override { return _device.NearClipPlane(); }
    float FarClipPlane() const override { return _device.FarClipPlane(); }
    std::shared_ptr<engine::Texture> CameraImage() const override { return _device.CameraImage(); }
    void SetPlaneDetectionEnabled(bool enabled) override {
        _device.SetPlaneDetectionEnabled(enabled);
    }
    void SetFeaturePointsEnabled(bool enabled) override { _device.SetFeaturePointsEnabled(enabled); }
    const std::vector<platform::ArDevicePlane>& Planes() const override { return _device.Planes(); }
    const platform::ArPlaneChanges& PlaneChanges() const override { return _device.PlaneChanges(); }
    const std::vector<platform::ArDeviceFeaturePoint>& FeaturePoints() const override {
        return _device.FeaturePoints();
    }
    platform::TrackableId PointCloudId() const override { return _device.PointCloudId(); }
    bool FeaturePointsChanged() const override { return _device.FeaturePointsChanged(); }
    bool Raycast(const engine::Ray& ray, platform::TrackableType types,
                 std::vector<platform::ArDeviceHit>& hits) override {
        return _device.Raycast(ray, types, hits);
    }
    std::optional<platform::TrackableId> AddAnchor(const platform::Pose& pose,
                                                   platform::TrackableId plane) override {
        return _device.AddAnchor(pose, plane);
    }
    bool RemoveAnchor(platform::TrackableId anchor) override { return _device.RemoveAnchor(anchor); }
    std::optional<platform::Pose> AnchorPose(platform::TrackableId anchor) const override {
        return _device.AnchorPose(anchor);
    }
    platform::TrackingState AnchorTrackingState(platform::TrackableId anchor) const override {
        return _device.AnchorTrackingState(anchor);
    }
    platform::OcclusionSupport GetOcclusionSupport() const override {
        return _device.GetOcclusionSupport();
    }
    void RequestOcclusion(const platform::ArOcclusionRequest& request) override {
        _device.RequestOcclusion(request);
    }
    platform::ArOcclusionRequest CurrentOcclusion() const override {
        return _device.CurrentOcclusion();
    }

private:
    platform::SimulatedArDevice& _device;
};

// Drops events, so the analytics manager can be built and called without a real backend adding its
// cost to the frame.
class NoAnalytics final : public trelk::IAnalyticsManager {
public:
    void LogEvent(std::string_view, std::optional<trelk::AnalyticsEventData>) override {}
};

// Builds the creation scene by hand on a test runtime, waits until it is ready, then times single
// runtime steps. What the device spent inside a step is taken off, and the remainder is reported
// as manual time.
void BM_ModuleArComponents(benchmark::State& state) {
    engine::Screen::SetResolution(Width, Height);
    const platform::SimulatedRoom room = Room();
    // Both devices are declared outside the block below, because the AR session is given a raw
    // pointer to the wrapper and must not outlive it.
    platform::SimulatedArDevice simulated(room, Options(false));
    TimedDevice device(simulated);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "trelk-bench-ar";
    std::filesystem::create_directories(folder);
    {
        // The block ends before the folder is removed, so the preferences file is closed by then.
        // The runtime comes first in it and is therefore destroyed last, after the objects that
        // were given its loop.
        engine::testing::Runtime runtime;
        engine::TweenManager tweens(runtime.Loop());
        engine::ScriptedTouches touches;
        engine::InputHub input(runtime.Loop(), &touches);
        engine::AssetCatalog catalog(engine::AssetCatalogSettings{
            std::filesystem::path(TRELK_BINARY_DIR) / "assets/pack", {}, {}});
        engine::SignalBus bus;
        trelk::SignalsInstaller::Install(bus);
        trelk::ActiveTrelkIdHolder ids;
        trelk::NativeAPIManagerEditor host;
        auto preferences = engine::Preferences::Open(folder / "prefs.sqlite");
        trelk::SceneLoader sceneLoader(runtime.Scenes());
        NoAnalytics analytics;
        // The wiring is process-wide state. It is cleared here and again at the end, so a repeated
        // call of this function does not build on what the previous one left.
        trelk::ClearWiring();
        trelk::UseArWiring();

        platform::ArSessionObjects objects = platform::CreateArSessionObjects();
        objects.session->SetDevice(&device);
        // The session stays off while the scene is built and injected, and is switched on only
        // once the focal target has its state.
        objects.session->SetEnabled(false);
        trelk::BuildArSceneObjects(true);
        engine::DiContext app("App", nullptr, &runtime.Loop());
        app.BindInstance<engine::SignalBus>(bus);
        app.BindInstance<engine::AssetCatalog>(catalog);
        app.BindInstance<trelk::ActiveTrelkIdHolder, trelk::IActiveTrelkIdHolder>(ids);
        app.BindInstance<trelk::NativeAPIManagerEditor, trelk::INativeAPIManager>(host);
        // The factory captures locals by reference. They are declared before the context and so
        // remain alive for as long as it can call the factory.
        app.BindSingle<trelk::AppController>([&](engine::Resolver&) {
            return std::make_unique<trelk::AppController>(bus, ids, host, *preferences,
                                                          sceneLoader);
        });
        app.BindSingle<trelk::ArAnalyticsManager>([&](engine::Resolver&) {
            return std::make_unique<trelk::ArAnalyticsManager>(analytics);
        });
        app.Build();
        // The app context is passed as parent, so it has to be built first and disposed of last.
        engine::DiContext scene("Creation", &app, &runtime.Loop());
        scene.AddInstaller<trelk::CreationInstaller>(trelk::ARCreationManagerSettings{});
        scene.Build();
        // CloudAnchorServiceManager wants the networking manager, which this bench leaves out.
        engine::Object::DestroyImmediate(engine::GameObject::Find("CloudAnchorServiceManager"));
        // Has to follow the removal above: destroying at once, not at the end of a frame, means
        // injection no longer finds the component whose dependency is not bound here.
        engine::InjectScene(scene, runtime.GetWorld().ActiveScene());
        auto* target = scene.TryResolve<trelk::ARFocalTarget>();
        // Runs the loop until the focal target has its found state, which keeps this start-up work
        // out of the measured frames.
        runtime.RunUntil([&] { return target->FoundState() != nullptr; }, 50'000'000);
        objects.session->SetEnabled(true);
        app.Resolve<trelk::AppController>().SetFirstTimeScanning(false);
        bus.Fire(trelk::TrelkSignals::Core::AppInitViewHiddenSignal{});
        // The first sweep is set here, so the pre-increment in the loop leaves the path alone
        // until the 480th iteration.
        simulated.SetCameraPath(Sweep(room));

        int frame = 0;
        Clock::duration module{};
        for (auto _ : state) {
            if (++frame % 480 == 0) {
                simulated.SetCameraPath(Sweep(room));
            }
            // Zeroed for each iteration, so that only this step's device time is subtracted. If a
            // step takes 3.0 ms and Update accounts for 2.8 ms of it, 0.2 ms is reported.
            device.spent = {};
            const auto start = Clock::now();
            runtime.Step();
            const auto elapsed = Clock::now() - start - device.spent;
            module += elapsed;
            // Only this value counts as the iteration's time, so restarting the sweep above costs
            // nothing in the result.
            state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        }
        state.counters["planes"] = static_cast<double>(simulated.Planes().size());
        // The scene context goes first because it was built on the app context.
        scene.Dispose();
        app.Dispose();
        trelk::ClearWiring();
    }
    std::filesystem::remove_all(folder);
}
// UseManualTime makes the library use the times set in the loop; without it the device's work
// would be back in the result.
BENCHMARK(BM_ModuleArComponents)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
