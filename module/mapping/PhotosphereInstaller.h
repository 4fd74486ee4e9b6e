#pragma once
// The photosphere's place in the creation scene: a hidden instance of the mapping-system template
// (catalogue key `_mappingSystemTemplate`, "PhotosphereMappingSystem" by default) is created when
// the scene's services are wired, and its Photosphere is bound under its own type and as
// IMappingSystem. The instance belongs to the scene and dies with it; the context does not own
// it. The template must be a local catalogue entry (it is built at once). Registering the
// mapping components and naming the "Photosphere" layer happen here too.

#include "engine/di/Installer.h"
#include "module/ui/ViewGraphInitializer.h"

#include <string_view>

namespace trelk {

class PhotosphereInstaller final : public engine::Installer {
public:
    static constexpr std::string_view DefaultTemplateKey = "PhotosphereMappingSystem";
    // The layer of the indicators' colliders.
    static constexpr int PhotosphereLayerIndex = 9;
    static constexpr std::string_view PhotosphereLayerName = "Photosphere";

    explicit PhotosphereInstaller(
        AssetReference mappingSystemTemplate = {std::string(DefaultTemplateKey)})
        : _mappingSystemTemplate(std::move(mappingSystemTemplate)) {}

    void InstallBindings(engine::DiContext& context) override;

    // Names the layer (once per process; std::logic_error when another name holds its index).
    static void RegisterLayer();

private:
    AssetReference _mappingSystemTemplate;
};

}  // namespace trelk
