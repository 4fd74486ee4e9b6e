#pragma once
// Shared pieces of the cloud anchor tests: a devserver with its cloud anchor service on a free
// loopback port (data in a folder of the test's own, no delays unless asked), the desktop
// client's settings for it, and the camera movements that make or miss a map.

#include "apps/trelk-devserver/DevServer.h"
#include "platform/anchors/DesktopCloudAnchorClient.h"
#include "platform/ar/simulated/CameraPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform::testing {

inline const std::string PhoneToken = "phone-token-0c4d";
inline const std::string AdminToken = "admin-token-a91b";

class LocalCloudAnchorService {
public:
    // `folder` is cleared first; a second service over the same folder keeps the anchors.
    explicit LocalCloudAnchorService(const std::filesystem::path& folder, bool clear = true) {
        if (clear) {
            std::filesystem::remove_all(folder);
        }
        options.DataDir = folder;
        options.Tokens = {PhoneToken};
        options.AdminTokens = {AdminToken};
        options.AnchorHostingSeconds = 0.0;
        options.AnchorResolvingSeconds = 0.0;
        Start();
    }

    void Start() {
        server = std::make_unique<trelk::devserver::DevServer>(options);
        server->Start();
    }
    // Stops the server and starts a new one over the same data (on another port).
    void Restart() {
        server.reset();
        Start();
    }

    [[nodiscard]] DesktopCloudAnchorSettings ClientSettings(
        const std::string& token = PhoneToken) const {
        DesktopCloudAnchorSettings settings;
        settings.ServiceUrl = server->Origin() + "/cloud-anchors/";
        settings.BearerToken = token;
        settings.PollIntervalSeconds = 0.0f;
        return settings;
    }

    trelk::devserver::DevServerOptions options;
    std::unique_ptr<trelk::devserver::DevServer> server;
};

// A camera at `eye` turned `yaw` degrees about world up from looking at `target`.
inline Pose LookingAt(engine::Vector3 eye, engine::Vector3 target, float yaw = 0.0f) {
    Pose pose = CameraPath::LookAt(eye, target);
    pose.rotation = engine::Quaternion::AngleAxis(yaw, engine::Vector3::Up()) * pose.rotation;
    return pose;
}

// The photosphere's turn in `seconds`: from the content to 37 degrees right, to 37 degrees
// left and back, standing at `eye` (room poses).
inline CameraPath Sweep(engine::Vector3 eye, engine::Vector3 target, float seconds = 3.0f) {
    std::vector<CameraPathKey> keys;
    const std::vector<float> yaws = {0.0f, 37.0f, 0.0f, -37.0f, 0.0f};
    for (size_t i = 0; i < yaws.size(); ++i) {
        keys.push_back({seconds * static_cast<float>(i) / static_cast<float>(yaws.size() - 1),
                        LookingAt(eye, target, yaws[i])});
    }
    return CameraPath(std::move(keys));
}

}  // namespace platform::testing
