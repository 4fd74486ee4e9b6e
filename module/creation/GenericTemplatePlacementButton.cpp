/*
 * Turns a click into a placed template object and hands its sticker component to the creation
 * tools. HandleButtonClick checks that placement is possible and starts PlaceAsync without waiting
 * for it. That coroutine places the object, adds the effect if one is set, then registers the
 * sticker, so registration comes last and waits for the effect. A missing effect does not prevent
 * it.
 */
#include "module/creation/GenericTemplatePlacementButton.h"

#include "engine/assets/AssetCache.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/ar/ARContentPlacement.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/creation/ICreationToolsManager.h"
#include "module/ui/SoundManager.h"

namespace trelk {

namespace {

const engine::Logger GenericTemplatePlacementButtonLog("GenericTemplatePlacementButton");

}  // namespace

// Each of these may be null when the scene does not provide it, so the code tests each one before
// using it.
void GenericTemplatePlacementButton::Inject(engine::Resolver& resolver) {
    _contentPlacement = resolver.TryResolve<ARContentPlacement>();
    _soundManager = resolver.TryResolve<SoundManager>();
    _creationToolsManager = resolver.TryResolve<ICreationToolsManager>();
    _cache = resolver.TryResolve<engine::AssetCache>();
}

void GenericTemplatePlacementButton::HandleButtonClick() {
    // The sound comes before the placement check, so it plays even when the click ends in the
    // error below.
    if (_soundManager != nullptr && canPlayPlacementSfx) {
        _soundManager->PlayContentPlacementSfx();
    }
    if (_contentPlacement == nullptr) {
        GenericTemplatePlacementButtonLog.Error(
            "Cannot place {}: this scene has no content placement", contentAssetRef.Key);
        return;
    }
    engine::Forget(PlaceAsync(), "GenericTemplatePlacementButton");
}

engine::Task<void> GenericTemplatePlacementButton::PlaceAsync() {
    // The collaborators are the scene's; the button itself may go while the placement runs (its
    // panel is unloaded when the view hides), so nothing of it is read after the wait.
    ARContentPlacement* placement = _contentPlacement;
    ICreationToolsManager* tools = _creationToolsManager;
    engine::AssetCache* cache = _cache;
    const AssetReference effect = placementParticleEffectTemplate;
    const engine::Vector3 offset = placementParticleEffectOffset;
    const engine::Handle<GenericTemplatePlacementButton> self(this);
    // A counter rather than a flag, because clicks can overlap: two clicks make it 2, and when the
    // first placement ends it drops to 1, so IsPlacing stays true until the second ends too.
    ++_placing;
    // The destructor lowers the count on each way out of the coroutine, early returns and
    // exceptions included, and does so through the handle because the button may be gone by then.
    struct Done {
        engine::Handle<GenericTemplatePlacementButton> button;
        ~Done() {
            if (GenericTemplatePlacementButton* alive = button.Get()) {
                --alive->_placing;
            }
        }
    } done{self};

    engine::Task<engine::Handle<engine::GameObject>> placing =
        placement->PlaceContent(contentAssetRef);
    const engine::Handle<engine::GameObject> placed = co_await std::move(placing);
    engine::GameObject* object = placed.Get();
    if (object == nullptr) {
        co_return;
    }
    // Manipulation controls (gestures on the placed object) come with the object manipulation of
    // the creation tools, which adds them to every object it is given.
    if (!effect.Key.empty() && cache != nullptr) {
        // As a child of the placed object, the effect moves with it.
        engine::InstantiateParameters where;
        where.Parent = &object->GetTransform();
        where.Position = offset;
        where.Rotation = engine::Quaternion::Identity();
        const engine::AssetOperation<engine::Handle<engine::GameObject>> made =
            cache->Instantiate(effect.Key, where);
        co_await made;
        if (engine::GameObject* particles = made.Result().Get()) {
            particles->GetTransform().SetLocalScale(engine::Vector3::One());
        } else {
            // Only a warning: the sticker is still registered below without its effect.
            GenericTemplatePlacementButtonLog.Warning("No placement effect {}: {}", effect.Key,
                                                      made.Error());
        }
    }
    // The object may have been destroyed during the wait for the effect, so the handle is tested
    // again and the earlier raw pointer is not reused.
    if (tools == nullptr || !placed) {
        co_return;
    }
    TrelkTemplateStickerObject* sticker = placed->GetComponent<TrelkTemplateStickerObject>().Get();
    if (sticker == nullptr) {
        GenericTemplatePlacementButtonLog.Error(
            "The placed object {} has no template content component; it is not part of the "
            "trelk",
            placed->Name());
        co_return;
    }
    tools->AddTemplateStickerToTrelkContentSystem(*sticker);
}

}  // namespace trelk
