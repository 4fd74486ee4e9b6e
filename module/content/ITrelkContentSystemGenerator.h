#pragma once
// Makes content systems and their objects: an empty one for a new trelk, a full one rebuilt from
// a record, and single objects placed where the user aims while creating. All operations run on
// the main thread; the objects belong to the scene.

#include "engine/async/Task.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Handle.h"
#include "module/ar/HitData.h"
#include "module/records/TrelkData.h"

#include <memory>
#include <string>

namespace trelk {

class TrelkContentSystem;
class TrelkTextStickerObject;
class TrelkStickerSpriteStickerObject;
class TrelkStickerImportedImageStickerObject;
class TrelkTemplateStickerObject;

class ITrelkContentSystemGenerator {
public:
    virtual ~ITrelkContentSystemGenerator() = default;

    // A new, unparented content system holding a fresh record.
    [[nodiscard]] virtual engine::Task<engine::Handle<TrelkContentSystem>> GenerateNewSystem() = 0;
    // Fills `system` from `data` (which becomes its record); yields the same system.
    [[nodiscard]] virtual engine::Task<engine::Handle<TrelkContentSystem>> Recreate(
        engine::Handle<TrelkContentSystem> system, std::shared_ptr<TrelkData> data) = 0;

    // The new object, placed at the hit in its kind's container. Never throws: an object that
    // cannot be made is an error line naming it and an empty handle.
    virtual engine::Handle<TrelkTextStickerObject> AddText(TrelkContentSystem& system,
                                                           const std::string& text,
                                                           const HitData& hit) = 0;
    virtual engine::Handle<TrelkStickerSpriteStickerObject> AddSpriteSticker(
        TrelkContentSystem& system, const std::string& stickerAddress, const HitData& hit) = 0;
    virtual engine::Handle<TrelkStickerImportedImageStickerObject> AddImportedImage(
        TrelkContentSystem& system, const std::shared_ptr<engine::Texture2D>& texture,
        const HitData& hit) = 0;
    virtual engine::Handle<TrelkTemplateStickerObject> AddTemplateSticker(
        TrelkContentSystem& system, TrelkTemplateStickerObject& templateSticker) = 0;
};

}  // namespace trelk
