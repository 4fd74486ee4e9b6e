#pragma once
// What the creation tools ask of the creation scene's one place where content is added and
// deleted (CreationToolsManager): the operations the imported-photo and template buttons use.
// The scene binds its CreationToolsManager under this interface. Main thread only.

#include "module/ar/HitData.h"

#include <memory>

namespace engine {
class Texture2D;
}

namespace trelk {

class TrelkObject;
class TrelkTemplateStickerObject;

class ICreationToolsManager {
public:
    virtual ~ICreationToolsManager() = default;

    // A photo sticker of `texture` at `hitData` (chosen by the caller, not where the camera looks
    // now); the manager selects it and announces the change.
    virtual void AddUserImageToTrelkContentSystem(std::shared_ptr<engine::Texture2D> texture,
                                                  const HitData& hitData) = 0;
    // An object already placed in the world joins the trelk's content.
    virtual void AddTemplateStickerToTrelkContentSystem(TrelkTemplateStickerObject& sticker) = 0;
    // Removes `object` from the content and destroys it (at once when `deleteInstant`, else after
    // its removal animation).
    virtual void DeleteTrelkObject(TrelkObject& object, bool deleteInstant) = 0;
};

}  // namespace trelk
