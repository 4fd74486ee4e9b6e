#pragma once
// An AR creation scene as the module runs it, on the simulated phone and a fixed-step runtime:
// the AR session objects on a SimulatedArDevice (no camera image unless asked), the reticle, a
// real asset catalogue over a small folder (the pack's AR visuals and a template box), the
// app-wide services the AR pieces take (signal bus, app controller, AR analytics recording what
// it sends, the active trelk id) and the creation scene's context built by the real installer
// with the AR wiring.

#include "engine/assets/AssetCatalog.h"
#include "engine/base/log.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/input/InputHub.h"
#include "engine/input/ScriptedTouches.h"
#include "engine/render/Camera.h"
#include "engine/scene/Runtime.h"
#include "engine/storage/Preferences.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/EventSystem.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/analytics/IAnalyticsManager.h"
#include "module/ar/ARContentPlacement.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/ArSessionHelper.h"
#include "module/core/ActiveTrelkIdHolder.h"
#include "module/core/AppController.h"
#include "module/core/NativeAPIManagerEditor.h"
#include "module/core/SceneLoader.h"
#include "module/core/Settings.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionObjects.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/simulated/SimulatedArDevice.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelk::testing {

struct SentEvent {
    std::string name;
    std::optional<AnalyticsEventData> data;
};

class RecordingAnalytics final : public IAnalyticsManager {
public:
    void LogEvent(std::string_view eventName, std::optional<AnalyticsEventData> eventData) override {
        events.push_back({std::string(eventName), std::move(eventData)});
    }
    [[nodiscard]] int Count(std::string_view name) const;
    std::vector<SentEvent> events;
};

[[nodiscard]] platform::SimulatedRoom LivingRoom();
[[nodiscard]] platform::SimulatedRoom StreetCorner();
[[nodiscard]] platform::Pose Viewpoint(const platform::SimulatedRoom& room, const std::string& name);

class ArModuleTest : public ::testing::Test {
protected:
    static constexpr int ScreenWidth = 540;
    static constexpr int ScreenHeight = 1170;

    ArModuleTest();
    ~ArModuleTest() override;

    // The scene in `room` with the camera at `start`; `renderImage` draws the camera image.
    // `scanning` starts the scanning view's detection, as the flow does once the init view hides.
    void Build(platform::SimulatedRoom room, platform::Pose start, bool renderImage = false,
               bool scanning = true);

    bool RunUntil(const std::function<bool()>& done, int frames = 1200);
    // A tap at `position` (a touch down in one frame, up in the next).
    void Tap(engine::Vector2 position = {100, 200});
    void Frames(int count) { runtime->RunFrames(count); }
    // Steps until the device has reported `count` planes.
    bool UntilPlanes(size_t count = 1);

    template <typename T>
    T Await(engine::Task<T> task) {
        EXPECT_TRUE(RunUntil([&] { return task.IsCompleted(); }));
        return std::move(task).Result();
    }

    // The tracked plane lying on the room's plane of that name (by ground truth); null if none.
    [[nodiscard]] platform::ArPlane* PlaneOn(const std::string& roomPlane) const;
    [[nodiscard]] std::vector<platform::ArPlane*> Planes() const;

    // More app-wide bindings, made by Build before it builds the app-wide context.
    std::function<void(engine::DiContext&)> appBindings;

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    engine::ScopedLogCapture log;
    // The device outlives the runtime, whose teardown still reaches it (anchors leave it).
    std::unique_ptr<platform::SimulatedArDevice> device;
    std::unique_ptr<engine::testing::Runtime> runtime;
    std::unique_ptr<engine::TweenManager> tweens;
    engine::ScriptedTouches touches;
    std::unique_ptr<engine::InputHub> input;
    std::unique_ptr<engine::EventSystem> events;
    std::unique_ptr<engine::AssetCatalog> catalog;
    engine::SignalBus bus;
    ActiveTrelkIdHolder ids;
    NativeAPIManagerEditor host;
    std::unique_ptr<engine::Preferences> preferences;
    std::unique_ptr<SceneLoader> sceneLoader;
    RecordingAnalytics analytics;
    ARCreationManagerSettings creationSettings;
    std::unique_ptr<engine::DiContext> app;
    std::unique_ptr<engine::DiContext> scene;
    platform::ArSessionObjects objects;
    ArSessionHelper* helper = nullptr;
    ARFocalTarget* focalTarget = nullptr;
    ARContentPlacement* placement = nullptr;
    AppController* appController = nullptr;

private:
    int _savedWidth = 0;
    int _savedHeight = 0;
};

}  // namespace trelk::testing
