#pragma once
// The installers of the module's scenes. The AR installers share ARInstallerBase: the scene's
// camera service, then the AR systems (overridable), then the scene's managers (overridable).
// Subsystems outside the core add their bindings at their place in these steps.

#include "engine/di/Installer.h"
#include "module/core/Settings.h"
#include "module/core/TrelkConstants.h"

#include <optional>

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
    // The mode the scene puts the app in when its services initialise (ArSceneMode); none for a
    // scene that is neither creation nor discovery.
    [[nodiscard]] virtual std::optional<AppMode> SceneMode() const { return std::nullopt; }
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
    [[nodiscard]] std::optional<AppMode> SceneMode() const override { return AppMode::Creation; }
    void InstallARSystems(engine::DiContext& context) override;
    void InstallManagers(engine::DiContext& context) override;

private:
    ARCreationManagerSettings _settings;
};

class DiscoveryInstaller final : public ARInstallerBase {
protected:
    [[nodiscard]] std::optional<AppMode> SceneMode() const override { return AppMode::Discovery; }
    void InstallManagers(engine::DiContext& context) override;
};

}  // namespace trelk
