/*
 * Registers, for each UI component name not yet taken, a function that applies a template's fields
 * to a component of that type. Most absent fields fall back to the component's present value, so
 * its own defaults hold; the render mode and the image colour have fixed defaults here instead.
 */
#include "module/ui/UiTemplateComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"

#include <stdexcept>
#include <string>

namespace trelk {

namespace {

// The match is exact and case-sensitive. An unknown name throws when a canvas's fields are
// applied, not at registration.
engine::RenderMode RenderModeNamed(const std::string& name) {
    if (name == "WorldSpace") {
        return engine::RenderMode::WorldSpace;
    }
    if (name == "ScreenSpaceOverlay") {
        return engine::RenderMode::ScreenSpaceOverlay;
    }
    if (name == "ScreenSpaceCamera") {
        return engine::RenderMode::ScreenSpaceCamera;
    }
    throw std::runtime_error("\"renderMode\" names no render mode: " + name);
}

}  // namespace

void RegisterUiTemplateComponents(engine::ComponentRegistry& registry) {
    if (!registry.Contains("Canvas")) {
        registry.Register<engine::Canvas>(
            "Canvas", [](engine::Canvas& canvas, const engine::ComponentFields& fields) {
                // The mode first: a root canvas in the default screen-space mode would move its
                // object to the screen as soon as its rectangle is touched.
                canvas.SetRenderMode(RenderModeNamed(fields.String("renderMode", "WorldSpace")));
                canvas.SetSortingOrder(fields.Int("sortingOrder", canvas.SortingOrder()));
                // Without a size entry the rectangle is not touched at all, so the canvas keeps
                // the size it has.
                if (fields.Has("size")) {
                    canvas.GetRectTransform().SetSizeDelta(fields.Vec2("size", {}));
                }
            });
    }
    if (!registry.Contains("RectTransform")) {
        registry.Register<engine::RectTransform>(
            "RectTransform",
            [](engine::RectTransform& rect, const engine::ComponentFields& fields) {
                // The present size is the fallback, so a missing entry writes back the same value.
                rect.SetSizeDelta(fields.Vec2("size", rect.SizeDelta()));
            });
    }
    if (!registry.Contains("UiImage")) {
        registry.Register<engine::UiImage>(
            "UiImage", [](engine::UiImage& image, const engine::ComponentFields& fields) {
                // A missing colour resets the image to white, whereas a missing raycastTarget
                // keeps the current setting.
                image.SetColor(fields.Color("color", engine::Color::White()));
                image.SetRaycastTarget(fields.Bool("raycastTarget", image.RaycastTarget()));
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
