#pragma once
// Wiring of the content system into an AR scene's context.
//   TrelkContentSystemGeneratorInstaller: the catalogue-backed asset service (from the
//     AssetCatalog bound above the scene) and the generator, under its own type and
//     ITrelkContentSystemGenerator; the generator's settings come from the settings asset, which
//     the app-wide context binds (an override given here is bound in the scene instead). Both AR
//     scenes.
//   TrelkContentSerializerInstaller: the serializer under ITrelkContentSystemSerializer. Creation.
//   TrelkObjectLayeringInstaller: the layering service; needs IActiveContentSystemSource (the
//     creation tools manager) bound in the same scene. Creation.

#include "engine/di/Installer.h"
#include "module/core/Settings.h"
#include "module/core/SettingsInstallers.h"

#include <optional>

namespace trelk {

class TrelkContentSystemGeneratorInstaller final : public engine::Installer {
public:
    explicit TrelkContentSystemGeneratorInstaller(
        std::optional<TrelkContentSystemGeneratorSettings> settings = std::nullopt)
        : _settings(std::move(settings)) {}
    void InstallBindings(engine::DiContext& context) override;

private:
    std::optional<TrelkContentSystemGeneratorSettings> _settings;
};

class TrelkContentSerializerInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

class TrelkObjectLayeringInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

// Hands the content installers to the core's wiring: the generator in both AR scenes, the
// serializer among the creation scene's managers. Layering joins once the creation tools manager
// (its IActiveContentSystemSource) exists. Call before the module starts.
void UseContent();

}  // namespace trelk
