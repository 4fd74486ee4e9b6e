#pragma once
// The cloud anchors' place in every AR scene's AR systems: the cloud anchor client found among
// the scene's objects (a platform component beside the AR session's, bound under
// platform::ICloudAnchorClient; a scene built without one has no binding), and
// PersistentCloudAnchorsManager under IPersistentCloudAnchorsManager. UseArWiring adds it.

#include "engine/di/Installer.h"

namespace trelk {

class CloudAnchorsInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

// Adds the installer to the AR scenes' wiring (WiringSlot::ArSystems, key "cloud anchors").
void UseCloudAnchorsWiring();

}  // namespace trelk
