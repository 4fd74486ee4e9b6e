/*
 * Takes one list of the template objects when clicked and works through it backwards. Whether
 * Inject found the creation tools decides between their deletion, which also updates selection and
 * content, and plain destruction.
 */
#include "module/creation/DeleteAllGenericTrelkStickersButton.h"

#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/creation/ICreationToolsManager.h"
#include "platform/ar/ArAnchor.h"

namespace trelk {

void DeleteAllGenericTrelkStickersButton::Inject(engine::Resolver& resolver) {
    _creationToolsManager = resolver.TryResolve<ICreationToolsManager>();
}

void DeleteAllGenericTrelkStickersButton::HandleButtonClick() {
    engine::World* world = engine::World::Current();
    if (world == nullptr) {
        return;
    }
    std::vector<engine::Handle<TrelkTemplateStickerObject>> stickers =
        world->FindObjectsOfType<TrelkTemplateStickerObject>(false);
    for (auto it = stickers.rbegin(); it != stickers.rend(); ++it) {
        // An earlier deletion in this loop, or a listener it woke, may have destroyed this object
        // too; its handle then gives null.
        TrelkTemplateStickerObject* sticker = it->Get();
        if (sticker == nullptr) {
            continue;
        }
        if (_creationToolsManager != nullptr) {
            // True asks for instant deletion, without the delay left for the shrink animation.
            _creationToolsManager->DeleteTrelkObject(*sticker, true);
            continue;
        }
        engine::GameObject* target = &sticker->GetGameObject();
        // Destroying the anchor's object takes the sticker below it along, so no empty anchor
        // stays behind.
        if (platform::ArAnchor* anchor =
                sticker->GetComponentInParent<platform::ArAnchor>().Get()) {
            target = &anchor->GetGameObject();
        }
        engine::Object::Destroy(engine::Handle<engine::GameObject>(target));
    }
}

}  // namespace trelk
