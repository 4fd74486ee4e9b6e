#pragma once
// The AR session: the one component that drives the device. Each frame, before services tick and
// components update, it hands the managers' requests to the device (plane detection, feature
// points, occlusion), advances the device by the frame's delta and gives the new frame to the
// session origin's managers (camera pose and image, planes, point cloud, anchors), so that
// everything the module reads during the frame describes the same camera frame.
//
// The device is set on the session or, when not, the process's default device (installed by the
// entry point that owns the device). Without a device the session's state is None and nothing
// else happens. Main thread only.

#include "engine/base/FrameLoop.h"
#include "engine/scene/Component.h"
#include "engine/ui/UiEvent.h"
#include "platform/ar/ArTypes.h"

#include <cstdint>

namespace platform {

class IArDevice;

class ArSession final : public engine::Component {
public:
    // Runs in the Update phase before the dependency contexts tick (-100) and components update.
    static constexpr int FrameOrder = -200;

    ArSession() = default;
    ~ArSession() override;

    // The device sessions use when none is set on them; null: none. The caller keeps it alive
    // while it is installed.
    static void SetDefaultDevice(IArDevice* device);
    [[nodiscard]] static IArDevice* DefaultDevice();
    // The session enabled last and still enabled; null when none.
    [[nodiscard]] static ArSession* Active();

    // Null: the default device.
    void SetDevice(IArDevice* device) { _device = device; }
    [[nodiscard]] IArDevice* Device() const;

    [[nodiscard]] ArSessionState State() const { return _state; }
    [[nodiscard]] bool IsTracking() const { return _state == ArSessionState::Tracking; }
    // Drops every trackable (planes, points, anchors) and starts tracking again.
    void Reset();

    // Advances the device and hands the frame out now (what the frame handler does).
    void RunFrame(float deltaSeconds);

    engine::UiEvent<ArSessionState> stateChanged;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Publish();

    IArDevice* _device = nullptr;
    ArSessionState _state = ArSessionState::None;
    engine::FrameLoop* _loop = nullptr;
    engine::FrameLoop::HandlerId _handler;
    uint64_t _lastFrame = 0;
};

}  // namespace platform
