/*
 * Puts a sprite on the template's renderer and keeps the object's box collider and scale in step
 * with it. SetSprite hands over the sprite and starts UpdateBoundsAsync detached; that waits for
 * the end of the frame, sizes the collider from the renderer's local bounds, then runs the depth
 * step. UpdateSortingOrder reruns the depth step alone. NormalizeScale is not called here: derived
 * classes and other callers choose when the camera distance becomes the scale.
 */
#include "module/content/TrelkStickerSpriteObject.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/di/Resolver.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/core/AppController.h"
#include "module/core/CameraManager.h"
#include "module/core/Settings.h"

#include <algorithm>

namespace trelk {

void TrelkStickerSpriteObject::Construct(const AppSettings* appSettings,
                                         const AppController* appController) {
    _appSettings = appSettings;
    _appController = appController;
}

void TrelkStickerSpriteObject::Inject(engine::Resolver& resolver) {
    TrelkObject::Inject(resolver);
    Construct(&resolver.Resolve<AppSettings>(), &resolver.Resolve<AppController>());
}

void TrelkStickerSpriteObject::UpdateSortingOrder(std::int32_t orderInLayer) {
    if (engine::SpriteRenderer* renderer = StickerRenderer()) {
        renderer->SetSortingOrder(orderInLayer);
    }
    UpdateBoxColliderHeight();
}

void TrelkStickerSpriteObject::SetSprite(std::shared_ptr<engine::Sprite> sprite) {
    engine::SpriteRenderer* renderer = StickerRenderer();
    if (!sprite || renderer == nullptr) {
        return;
    }
    renderer->SetSprite(std::move(sprite));
    engine::Forget(UpdateBoundsAsync(), "TrelkStickerSpriteObject");
}

engine::Task<void> TrelkStickerSpriteObject::UpdateBoundsAsync() {
    // Taken before the first wait: nobody awaits this detached task, so the object can be
    // destroyed while it is suspended, and members may be touched afterwards only if the handle
    // still holds.
    engine::Handle<TrelkStickerSpriteObject> self(this);
    co_await engine::SwitchToMainThread();
    // The renderer takes the new sprite during this frame.
    co_await engine::EndOfFrame();
    if (!self) {
        co_return;
    }
    UpdateBoxCollider();
    UpdateBoxColliderHeight();
}

void TrelkStickerSpriteObject::UpdateBoxCollider() {
    engine::SpriteRenderer* renderer = StickerRenderer();
    if (renderer == nullptr) {
        return;
    }
    // Created on the first update and reused later. It is added to the renderer's own object, so
    // the local bounds below can be used as its size unconverted.
    if (OurCollider() == nullptr) {
        SetOurCollider(renderer->GetGameObject().AddComponent<engine::BoxCollider>().Get());
    }
    engine::BoxCollider* collider = OurCollider();
    if (collider == nullptr) {
        return;
    }
    // The collider lives in the renderer's local space, where the sprite's own box already is:
    // the world box over the world scale, without the error that the world box of a turned
    // sticker (lying flat) would bring in.
    const engine::Vector3 size = renderer->LocalBounds().Size();
    collider->SetCenter(engine::Vector3::Zero());
    collider->SetSize(size);
}

void TrelkStickerSpriteObject::NormalizeScale(bool checkSpriteScale) {
    // Without an app controller the mode is unknown and scaling goes ahead.
    if (_appController != nullptr && _appController->CurrentMode() == AppMode::Discovery) {
        return;
    }
    const CameraManager* cameras = CamManager();
    const engine::Transform* camera = cameras != nullptr ? cameras->MainCameraTransform() : nullptr;
    if (camera == nullptr) {
        return;
    }
    float distance = engine::Vector3::Distance(camera->Position(), GetTransform().Position());
    if (checkSpriteScale) {
        const engine::SpriteRenderer* renderer = StickerRenderer();
        const auto& sprite = renderer != nullptr ? renderer->GetSprite() : nullptr;
        if (sprite && sprite->GetTexture()) {
            const float largest = static_cast<float>(
                std::max(sprite->GetTexture()->Width(), sprite->GetTexture()->Height()));
            const float maxTextureSize =
                _appSettings != nullptr ? _appSettings->MaxTextureSize : 0.0f;
            // With a limit of 1024, a 2048 x 512 texture seen from distance 4 gives 4 * 1024 /
            // 2048 = 2; from distance 20 it gives 10, which the clamp lowers to 5. A limit of
            // zero, also used when there are no settings, skips the reduction but not the clamp.
            if (maxTextureSize > 0.0f && maxTextureSize < largest) {
                distance = distance * maxTextureSize / largest;
            }
        }
        distance = std::clamp(distance, MinNormalizedScale, MaxNormalizedScale);
    }
    GetTransform().SetLocalScale({distance, distance, distance});
}

}  // namespace trelk
