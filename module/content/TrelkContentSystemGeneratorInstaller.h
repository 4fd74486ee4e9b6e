#pragma once
// Wiring of the content system into an AR scene's context.
//   TrelkContentSystemGeneratorInstaller: the generator's settings, the catalogue-backed asset
//     service (from the AssetCatalog bound above the scene) and the generator, under its own
//     type and ITrelkContentSystemGenerator. Both AR scenes.
//   TrelkContentSerializerInstaller: the serializer under ITrelkContentSystemSerializer. Creation.
//   TrelkObjectLayeringInstaller: the layering service; needs IActiveContentSystemSource (the
//     creation tools manager) bound in the same scene. Creation.

#include "engine/di/Installer.h"
#include "module/content/TrelkContentSystemGeneratorSettings.h"
#include "module/core/SettingsInstallers.h"

namespace trelk {

using TrelkContentSystemGeneratorSettingsInstaller =
    SettingsInstaller<TrelkContentSystemGeneratorSettings>;

class TrelkContentSystemGeneratorInstaller final : public engine::Installer {
public:
    explicit TrelkContentSystemGeneratorInstaller(TrelkContentSystemGeneratorSettings settings = {})
        : _settings(std::move(settings)) {}
    void InstallBindings(engine::DiContext& context) override;

private:
    TrelkContentSystemGeneratorSettings _settings;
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
void UseContent(TrelkContentSystemGeneratorSettings settings = {});

}  // namespace trelk
