/*
 * Helpers that wrap textures as sprites or as other textures, and one that turns a UI group's
 * alpha into its active, interactable and raycast state. They keep no state between calls.
 */
#include "module/content/ContentUtils.h"

#include "engine/ui/CanvasGroup.h"

namespace trelk {

std::shared_ptr<engine::Sprite> ToSprite(const std::shared_ptr<engine::Texture2D>& texture) {
    // Tested here as well as in the overload, because the texture's size is read before the
    // overload is reached.
    if (!texture || texture->IsDestroyed()) {
        return nullptr;
    }
    return ToSprite(texture,
                    engine::Rect(0.0f, 0.0f, static_cast<float>(texture->Width()),
                                 static_cast<float>(texture->Height())),
                    {0.5f, 0.5f});
}

std::shared_ptr<engine::Sprite> ToSprite(const std::shared_ptr<engine::Texture2D>& texture,
                                         engine::Rect rect, engine::Vector2 pivot) {
    if (!texture || texture->IsDestroyed()) {
        return nullptr;
    }
    return engine::Sprite::Create(texture, rect, pivot);
}

// The result borrows the native texture, so `texture` must outlive every use of it.
std::shared_ptr<engine::Texture2D> ToTexture2D(const engine::Texture& texture) {
    return engine::Texture2D::CreateExternalTexture(texture.Width(), texture.Height(),
                                                    engine::TextureFormat::RGB24, false, false,
                                                    texture.GetNativeTexturePtr());
}

void Opacity(engine::CanvasGroup& group, float alpha, bool disableOnAlphaZero,
             bool interactableIfZero) {
    group.SetAlpha(alpha);
    if (alpha > 0.0f) {
        group.GetGameObject().SetActive(true);
        // During a fade the group is visible but takes no input: 0.5 gives an active object that
        // neither interacts nor blocks, 1.0 enables both.
        const bool opaque = alpha > 0.99f;
        group.SetInteractable(opaque);
        group.SetBlocksRaycasts(opaque);
        return;
    }
    if (interactableIfZero) {
        group.SetInteractable(false);
        group.SetBlocksRaycasts(false);
    }
    group.GetGameObject().SetActive(!disableOnAlphaZero);
}

}  // namespace trelk
