#pragma once
// The base of the content objects drawn as a sprite (sprite stickers and imported photos): the
// sprite renderer of the object template, the collider sized to the sprite, the sorting order,
// and the scale by camera distance used while creating. The renderer belongs to the template's
// objects; the settings and app controller are the contexts' services.

#include "engine/async/Task.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "module/content/ITrelkStickerSortingOrder.h"
#include "module/content/TrelkObject.h"

#include <cstdint>
#include <memory>

namespace trelk {

struct AppSettings;
class AppController;

class TrelkStickerSpriteObject : public TrelkObject, public ITrelkStickerSortingOrder {
public:
    static constexpr float MinBoxColliderHeight = 0.1f;
    // Scale limits of NormalizeScale with the texture-size check, scene units.
    static constexpr float MinNormalizedScale = 0.5f;
    static constexpr float MaxNormalizedScale = 5.0f;

    // Null when the template gave none (nothing is drawn then).
    [[nodiscard]] engine::SpriteRenderer* StickerRenderer() const { return _stickerRenderer.Get(); }
    void SetStickerRenderer(engine::SpriteRenderer* renderer) { _stickerRenderer = renderer; }

    void Construct(const AppSettings* appSettings, const AppController* appController);
    // The camera service (optional), the app settings and the app controller (required).
    void Inject(engine::Resolver& resolver) override;

    // The renderer takes the order and the collider's depth follows; the record is not written
    // (the layering service does that before calling this).
    void UpdateSortingOrder(std::int32_t orderInLayer) final;

    // Outside Discovery mode: the local scale becomes the distance to the main camera on all
    // axes. With `checkSpriteScale`, the distance is first scaled down by MaxTextureSize over the
    // texture's larger side (when that side is larger) and clamped to [0.5, 5].
    void NormalizeScale(bool checkSpriteScale);

protected:
    TrelkStickerSpriteObject() = default;

    // Shows `sprite` and starts the bounds update, detached. Null changes nothing.
    virtual void SetSprite(std::shared_ptr<engine::Sprite> sprite);
    // After the end of this frame: collider size, then depth.
    [[nodiscard]] virtual engine::Task<void> UpdateBoundsAsync();

    void UpdateBoxCollider() override;
    [[nodiscard]] float GetMinBoxColliderHeight() const override { return MinBoxColliderHeight; }

    [[nodiscard]] const AppSettings* Settings() const { return _appSettings; }

private:
    engine::Handle<engine::SpriteRenderer> _stickerRenderer;
    const AppSettings* _appSettings = nullptr;
    const AppController* _appController = nullptr;
};

}  // namespace trelk
