/*
 * Ties component names used in object templates to C++ types, and gives the types that have
 * settings a function that copies template fields into the component. Fields that refer to another
 * object's component go through RequiredOn, which lets a null object through as null but throws
 * when the object lacks the component. The content components are registered unconditionally,
 * while the two renderers come last and only take names that are still free, so a caller with its
 * own renderer must register it before this runs.
 */
#include "module/content/ContentComponents.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextRenderer.h"
#include "module/content/StickerVideoPlayer.h"
#include "module/content/TestNewTrelkGenerationSystemController.h"
#include "module/content/TestTrelkRecreationController.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"

#include <stdexcept>
#include <string>

namespace trelk {
namespace {

// `field` serves as lookup key and as error text, while `type` is error text only, so it must be
// kept in step with T by hand. A "textComponent" object without the component gives "textComponent
// names an object without a TextRenderer". The returned pointer is borrowed from the object.
template <typename T>
T* RequiredOn(const engine::ComponentFields& fields, const char* field, const char* type) {
    engine::GameObject* object = fields.Object(field);
    // A null object is not an error here: the caller's setter receives null.
    if (object == nullptr) {
        return nullptr;
    }
    T* component = object->GetComponent<T>().Get();
    if (component == nullptr) {
        throw std::runtime_error(std::string(field) + " names an object without a " + type);
    }
    return component;
}

// Takes the type that sprite stickers and imported photos share, so both registrations below read
// "stickerRenderer" in the same way.
void ApplySpriteObject(TrelkStickerSpriteObject& object, const engine::ComponentFields& fields) {
    object.SetStickerRenderer(
        RequiredOn<engine::SpriteRenderer>(fields, "stickerRenderer", "SpriteRenderer"));
}

}  // namespace

void RegisterContentComponents(engine::ComponentRegistry& registry) {
    registry.Register<TrelkContentSystem>("TrelkContentSystem");
    registry.Register<TrelkStickerSpriteStickerObject>(
        "TrelkStickerSpriteStickerObject",
        [](TrelkStickerSpriteStickerObject& object, const engine::ComponentFields& fields) {
            ApplySpriteObject(object, fields);
        });
    registry.Register<TrelkStickerImportedImageStickerObject>(
        "TrelkStickerImportedImageStickerObject",
        [](TrelkStickerImportedImageStickerObject& object, const engine::ComponentFields& fields) {
            ApplySpriteObject(object, fields);
        });
    registry.Register<TrelkTextStickerObject>(
        "TrelkTextStickerObject",
        [](TrelkTextStickerObject& object, const engine::ComponentFields& fields) {
            object.SetTextComponent(
                RequiredOn<engine::TextRenderer>(fields, "textComponent", "TextRenderer"));
            // The fallback comes from the class's own constant, so a template that omits the field
            // follows any change made there.
            object.SetColliderScaleFactor(fields.Float(
                "colliderScaleFactor", TrelkTextStickerObject::DefaultColliderScaleFactor));
            object.SetFallbackFontKey(fields.String("fallbackFont"));
        });
    registry.Register<TrelkTemplateStickerObject>("TrelkTemplateStickerObject");
    registry.Register<StickerVideoPlayer>(
        "StickerVideoPlayer",
        [](StickerVideoPlayer& player, const engine::ComponentFields& fields) {
            player.SetVideoRenderer(fields.Object("videoRenderer"));
        });
    registry.Register<TestTrelkRecreationController>(
        "TestTrelkRecreationController",
        [](TestTrelkRecreationController& controller, const engine::ComponentFields& fields) {
            controller.SetSprayDataJson(fields.String("sprayDataJson"));
            controller.SetSprayId(fields.String("sprayId"));
            // The fallback is the zero vector, which puts the rebuilt content system at the world
            // origin.
            controller.SetDefaultTrelkContentSystemOffset(
                fields.Vec3("offset", engine::Vector3::Zero()));
        });
    registry.Register<TestNewTrelkGenerationSystemController>(
        "TestNewTrelkGenerationSystemController");

    // A registration already present under this name stays as it is, with its own field handling.
    if (!registry.Contains("SpriteRenderer")) {
        registry.Register<engine::SpriteRenderer>(
            "SpriteRenderer",
            [](engine::SpriteRenderer& renderer, const engine::ComponentFields& fields) {
                renderer.SetColor(fields.Color("color", engine::Color::White()));
                renderer.SetSortingOrder(fields.Int("sortingOrder", 0));
            });
    }
    if (!registry.Contains("TextRenderer")) {
        registry.Register<engine::TextRenderer>(
            "TextRenderer", [](engine::TextRenderer& text, const engine::ComponentFields& fields) {
                text.SetText(fields.String("text"));
                // Size, rect, pivot and word wrap pass the renderer's current value as the
                // fallback, so a template without them keeps what the renderer started with.
                // Colour and sorting order instead fall back to fixed values, white and 0.
                text.SetFontSize(fields.Float("fontSize", text.FontSize()));
                text.SetRectSize(fields.Vec2("rectSize", text.RectSize()));
                text.SetPivot(fields.Vec2("pivot", text.Pivot()));
                text.SetColor(fields.Color("color", engine::Color::White()));
                text.SetSortingOrder(fields.Int("sortingOrder", 0));
                text.SetWordWrap(fields.Bool("wordWrap", text.WordWrap()));
            });
    }
}

}  // namespace trelk
