#pragma once
// The installers of the module's scenes. The AR installers share ARInstallerBase: the scene's
// camera service, then the AR systems (overridable), then the scene's managers (overridable).
// Subsystems outside the core add their bindings at their place in these steps.

#include "engine/di/Installer.h"
#include "module/core/Settings.h"

namespace trelk {

// The start-up scene: BootstrapManager.
class BootstrapInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

class ARInstallerBase : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) final;

protected:
    // The AR session's components found in the scene, ArSessionHelper and the cloud anchors
    // manager; overrides call the base first and add their scene's extra systems after it.
    virtual void InstallARSystems(engine::DiContext& context);
    // The scene's managers, after the AR systems.
    virtual void InstallManagers(engine::DiContext& context);
};

class CreationInstaller final : public ARInstallerBase {
public:
    explicit CreationInstaller(ARCreationManagerSettings settings) : _settings(settings) {}

protected:
    void InstallARSystems(engine::DiContext& context) override;
    void InstallManagers(engine::DiContext& context) override;

private:
    ARCreationManagerSettings _settings;
};

class DiscoveryInstaller final : public ARInstallerBase {
protected:
    void InstallManagers(engine::DiContext& context) override;
};

}  // namespace trelk
