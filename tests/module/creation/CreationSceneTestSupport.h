#pragma once
// The creation scene as a user meets it: the running module (TrelkRuntime with every subsystem
// and the asset pack) on a simulated phone in the living room, opened by the host's create
// command, scanned until a plane is found and tapped once, so that the session anchor and the
// content system exist. What the tools tests, and tests that drive the tools by touch, share.

#include "engine/base/Connection.h"
#include "engine/base/math.h"
#include "module/creation/CreationToolsManager.h"
#include "module/creation/TrelkObjectManipulationManager.h"
#include "module/scenes/TrelkRuntime.h"
#include "platform/ar/simulated/SimulatedArDevice.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trelk {
class NativeAPIManagerEditor;
}

namespace trelk::testing {

class CreationSceneTest : public ::testing::Test {
protected:
    CreationSceneTest();
    ~CreationSceneTest() override;

    // Everything up to the content system under the session anchor, with the phone at the
    // living room's viewpoint (looking at the floor).
    void StartCreating(const std::string& viewpoint = "Door");
    // The first half of it: the module started and the creation scene opened, up to the moment
    // its flow asks for the (first-time) scanning view.
    void OpenCreationScene(const std::string& viewpoint = "Door");

    bool Run(const std::function<bool()>& done, int frames = 3000);
    void Frames(int count);
    // A touch down in one frame and its lift in the next.
    void Tap(engine::Vector2 at);
    // Where the object's origin is on the screen.
    [[nodiscard]] engine::Vector2 ScreenPointOf(const engine::Transform& transform) const;
    // Turns the phone to look at the ceiling, away from the creation zone.
    void LookAway();

    [[nodiscard]] CreationToolsManager& Tools();
    [[nodiscard]] TrelkObjectManipulationManager& Manipulation();
    [[nodiscard]] NativeAPIManagerEditor& Host();
    [[nodiscard]] engine::SignalBus& Bus();
    // Analytics events the host received with that name.
    [[nodiscard]] int EventsNamed(const std::string& name);
    // The "tool" parameters of the host's events of that name, in order.
    [[nodiscard]] std::vector<std::string> ToolsOf(const std::string& eventName);
    [[nodiscard]] int GraphEventsNamed(const std::string& name) const;
    // A piece of the creation tools' canvas by its path below the canvas (hidden ones too).
    [[nodiscard]] engine::Transform& Find(const std::string& path);
    // Whether the view of that name has finished showing (it then takes input).
    [[nodiscard]] static bool Shown(const char* view);

    engine::testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.Path();
    TrelkModuleOptions options;
    // Set before StartCreating: the phone draws its camera picture (for pictures of the screen),
    // and a screen other than the small test screen (the graphics device must match it).
    bool renderCameraImage = false;
    int screenWidth = 0;
    int screenHeight = 0;
    std::unique_ptr<platform::SimulatedArDevice> device;
    std::unique_ptr<TrelkRuntime> runtime;
    // Every view-graph event sent since StartCreating, in order.
    std::vector<std::string> graphEvents;

private:
    engine::Connection _graphListener;
};

}  // namespace trelk::testing
