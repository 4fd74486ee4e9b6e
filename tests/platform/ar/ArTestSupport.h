#pragma once
// Shared pieces of the AR tests: the sample rooms, a device stepped on its own, and a scene
// with the session objects on the fixed-step runtime.

#include "engine/scene/Runtime.h"
#include "platform/ar/ArSession.h"
#include "platform/ar/ArSessionObjects.h"
#include "platform/ar/ArSessionOrigin.h"
#include "platform/ar/simulated/SimulatedArDevice.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform::testing {

inline std::filesystem::path RoomPath(const std::string& name) {
    return std::filesystem::path(TRELK_SOURCE_DIR) / "assets/sources/rooms" / (name + ".json");
}

inline SimulatedRoom LivingRoom() {
    return LoadRoomFile(RoomPath("LivingRoom"));
}

inline SimulatedRoom StreetCorner() {
    return LoadRoomFile(RoomPath("StreetCorner"));
}

inline Pose Viewpoint(const SimulatedRoom& room, const std::string& name) {
    const RoomViewpoint* viewpoint = room.FindViewpoint(name);
    if (viewpoint == nullptr) {
        throw std::runtime_error("no viewpoint " + name);
    }
    return viewpoint->pose;
}

// Device options without a camera image, for tests that need no GPU.
inline SimulatedArDeviceOptions NoImage(Pose start = {}) {
    SimulatedArDeviceOptions options;
    options.RenderCameraImage = false;
    options.ImageWidth = 540;
    options.ImageHeight = 1170;
    options.StartPose = start;
    return options;
}

// Steps the device alone at 60 frames a second until `done` or `maxFrames`; returns the frames
// stepped, or -1 when `done` never held.
template <typename Done>
int StepDevice(SimulatedArDevice& device, Done done, int maxFrames = 600) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (done()) {
            return frame;
        }
        device.Update(1.0f / 60.0f);
    }
    return done() ? maxFrames : -1;
}

inline void StepDeviceFor(SimulatedArDevice& device, float seconds) {
    const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
    for (int i = 0; i < frames; ++i) {
        device.Update(1.0f / 60.0f);
    }
}

// A scene with the AR session objects on a device, stepped by the testing runtime.
struct ArScene {
    explicit ArScene(SimulatedRoom room, SimulatedArDeviceOptions options)
        : device(std::make_unique<SimulatedArDevice>(std::move(room), options)) {
        objects = CreateArSessionObjects();
        objects.session->SetDevice(device.get());
    }

    // The device outlives the runtime, whose teardown still reaches it (anchors leave it).
    std::unique_ptr<SimulatedArDevice> device;
    std::unique_ptr<engine::testing::Runtime> runtime = std::make_unique<engine::testing::Runtime>();
    ArSessionObjects objects;
};

}  // namespace platform::testing
