#include "module/creation/CreationComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "module/creation/GenericTemplatePlacementButton.h"

namespace trelk {

void RegisterCreationComponents(engine::ComponentRegistry& registry) {
    registry.Register<GenericTemplatePlacementButton>(
        "GenericTemplatePlacementButton",
        [](GenericTemplatePlacementButton& button, const engine::ComponentFields& fields) {
            button.contentAssetRef.Key = fields.String("contentAssetRef");
            button.placementParticleEffectTemplate.Key =
                fields.String("placementParticleEffectTemplate");
            button.placementParticleEffectOffset =
                fields.Vec3("placementParticleEffectOffset", engine::Vector3::Zero());
            button.canPlayPlacementSfx = fields.Bool("canPlayPlacementSfx", true);
        });
    if (!registry.Contains("RectTransform")) {
        registry.Register<engine::RectTransform>(
            "RectTransform",
            [](engine::RectTransform& rect, const engine::ComponentFields& fields) {
                rect.SetSizeDelta(fields.Vec2("size", rect.SizeDelta()));
            });
    }
    if (!registry.Contains("UiImage")) {
        registry.Register<engine::UiImage>(
            "UiImage", [](engine::UiImage& image, const engine::ComponentFields& fields) {
                image.SetColor(fields.Color("color", engine::Color::White()));
            });
    }
    if (!registry.Contains("Text")) {
        registry.Register<engine::Text>(
            "Text", [](engine::Text& text, const engine::ComponentFields& fields) {
                text.SetText(fields.String("text"));
                text.SetFontSize(fields.Int("fontSize", text.FontSize()));
            });
    }
}

}  // namespace trelk
