#pragma once
// What the benchmarks of the creation scene share: the living room with the phone at its door,
// and the way from a started runtime to the first content system, as a user takes it.

#include "engine/base/Connection.h"
#include "engine/ui/FlowGraphController.h"
#include "module/ar/ARCreationManager.h"
#include "module/content/TrelkContentSystem.h"
#include "module/core/NativeController.h"
#include "module/creation/CreationToolsManager.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/ar/simulated/SimulatedArDevice.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

// The living room of the asset sources, and the pose at its door.
inline platform::SimulatedRoom LivingRoom() {
    return platform::LoadRoomFile(std::filesystem::path(TRELK_SOURCE_DIR) /
                                  "assets/sources/rooms/LivingRoom.json");
}

// The host's token and "CreateSpray", the scanning view (the first-time one passed by), tracked
// planes, then taps at `aim` until the reticle has made the session anchor: the content system
// it holds. std::runtime_error naming the step that did not come.
inline trelk::TrelkContentSystem& StartCreating(trelk::TrelkRuntime& runtime,
                                                const platform::SimulatedArDevice& device,
                                                engine::Vector2 aim) {
    auto require = [](bool condition, const char* what) {
        if (!condition) {
            throw std::runtime_error(std::string("the creation scene did not come up: ") + what);
        }
    };
    constexpr int MaxFrames = 100'000;
    trelk::NativeController::ReceiveMessage("SetFirebaseToken", "token-1");
    trelk::NativeController::ReceiveMessage("CreateSpray", "");
    require(runtime.RunUntil(
                [&] { return runtime.Module().TryResolve<trelk::CreationToolsManager>() != nullptr; },
                MaxFrames),
            "no creation tools");
    auto& tools = runtime.Module().Resolve<trelk::CreationToolsManager>();
    // The flow asks for the (first-time) scanning view once the init view hides.
    bool scanning = false;
    bool firstTime = false;
    engine::Connection graph =
        engine::FlowGraphController::EventSent().Subscribe([&](const std::string& name) {
            scanning = scanning || name == "ShowScanningView";
            firstTime = firstTime || name == "ShowFirstTimeScanningView";
        });
    require(runtime.RunUntil([&] { return scanning || firstTime; }, MaxFrames), "no scanning view");
    if (!scanning) {
        engine::FlowGraphController::Broadcast("ShowScanningView");
    }
    require(runtime.RunUntil([&] { return !device.Planes().empty(); }, MaxFrames), "no planes");
    auto& surface = runtime.Module().Resolve<trelk::ARCreationManager>();
    for (int i = 0; i < 100 && surface.SessionAnchor() == nullptr; ++i) {
        runtime.Touches().BeginTouch(0, aim);
        runtime.Step();
        runtime.Touches().EndTouch(0);
        runtime.Step();
        runtime.RunFrames(5);
    }
    require(runtime.RunUntil([&] { return tools.ActiveTrelkContentSystem() != nullptr; },
                             MaxFrames),
            "no content system");
    return *tools.ActiveTrelkContentSystem();
}

}  // namespace bench
