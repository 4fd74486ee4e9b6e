/*
 * Teaches the component registry to fill a placement button from the named fields of a template,
 * then registers the UI pieces, so one call covers a whole button template.
 */
#include "module/creation/CreationComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "module/creation/GenericTemplatePlacementButton.h"
#include "module/ui/UiTemplateComponents.h"

namespace trelk {

void RegisterCreationComponents(engine::ComponentRegistry& registry) {
    registry.Register<GenericTemplatePlacementButton>(
        "GenericTemplatePlacementButton",
        [](GenericTemplatePlacementButton& button, const engine::ComponentFields& fields) {
            // Only the keys are copied here; no asset is loaded while the fields are applied.
            button.contentAssetRef.Key = fields.String("contentAssetRef");
            button.placementParticleEffectTemplate.Key =
                fields.String("placementParticleEffectTemplate");
            button.placementParticleEffectOffset =
                fields.Vec3("placementParticleEffectOffset", engine::Vector3::Zero());
            // The second argument is the fallback: effects sound on placement unless the template
            // says otherwise.
            button.canPlayPlacementSfx = fields.Bool("canPlayPlacementSfx", true);
        });
    RegisterUiTemplateComponents(registry);
}

}  // namespace trelk
