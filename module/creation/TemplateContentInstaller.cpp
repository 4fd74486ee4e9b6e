#include "module/creation/TemplateContentInstaller.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/di/DiContext.h"
#include "module/core/WiringSlots.h"
#include "module/creation/CreationComponents.h"

namespace trelk {

namespace {

// Holds nothing: its creation registers the components on the scene's catalogue before the
// scene's views load their buttons.
class TemplateButtonComponents {};

class TemplateContentInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override {
        context.BindSingle<TemplateButtonComponents>([](engine::Resolver& resolver) {
            RegisterCreationComponents(resolver.Resolve<engine::AssetCatalog>().Components());
            return std::make_unique<TemplateButtonComponents>();
        });
    }
};

}  // namespace

void UseTemplateContentTools() {
    SetWiring(WiringSlot::CreationManagers, "template content tools",
              []() -> std::unique_ptr<engine::Installer> {
                  return std::make_unique<TemplateContentInstaller>();
              });
}

}  // namespace trelk
