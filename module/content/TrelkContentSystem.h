#pragma once
// The live content of one trelk: the component on the root of its scene tree. It holds the
// trelk's record and every content object, sorted by kind into four lists (in order of addition)
// and four child containers named SpriteStickers, TextStickers, UserImportedImageStickers and
// TemplateStickers. The scene owns the objects; the lists hold weak handles, so an object
// destroyed without being removed reads as empty in its list. Only the generator fills it; the
// creation tools add and remove through it. Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Transform.h"
#include "module/records/TrelkData.h"

#include <memory>
#include <vector>

namespace trelk {

class TrelkObject;
class TrelkStickerSpriteStickerObject;
class TrelkTextStickerObject;
class TrelkStickerImportedImageStickerObject;
class TrelkTemplateStickerObject;

class TrelkContentSystem final : public engine::Component {
public:
    static constexpr const char* SpriteStickersName = "SpriteStickers";
    static constexpr const char* TextStickersName = "TextStickers";
    static constexpr const char* UserImportedImageStickersName = "UserImportedImageStickers";
    static constexpr const char* TemplateStickersName = "TemplateStickers";

    // Creates the four containers under the root, at its origin, unscaled, with identity world
    // rotation.
    TrelkContentSystem();

    // The record this content belongs to; null until the generator sets one.
    [[nodiscard]] const std::shared_ptr<trelk::TrelkData>& TrelkData() const { return _trelkData; }
    void SetTrelkData(std::shared_ptr<trelk::TrelkData> data) { _trelkData = std::move(data); }

    [[nodiscard]] const std::vector<engine::Handle<TrelkStickerSpriteStickerObject>>& Stickers()
        const {
        return _stickers;
    }
    [[nodiscard]] const std::vector<engine::Handle<TrelkTextStickerObject>>& Texts() const {
        return _texts;
    }
    [[nodiscard]] const std::vector<engine::Handle<TrelkStickerImportedImageStickerObject>>&
    UserImportedImages() const {
        return _userImportedImages;
    }
    [[nodiscard]] const std::vector<engine::Handle<TrelkTemplateStickerObject>>& TemplateStickers()
        const {
        return _templateStickers;
    }

    // A new list: sprite stickers, texts, photos, template objects, each in order of addition.
    [[nodiscard]] std::vector<engine::Handle<TrelkObject>> AllObjects() const;
    [[nodiscard]] int AllObjectsCount() const;

    // The containers; null only once the root is being torn down.
    [[nodiscard]] engine::Transform* StickersContainer() const { return _stickersContainer.Get(); }
    [[nodiscard]] engine::Transform* TextContainer() const { return _textContainer.Get(); }
    [[nodiscard]] engine::Transform* UserImportedImagesContainer() const {
        return _userImportedImagesContainer.Get();
    }
    [[nodiscard]] engine::Transform* TemplateStickersContainer() const {
        return _templateStickersContainer.Get();
    }

    // Appends to the kind's list and re-parents under its container: `worldPositionStays` keeps
    // the world pose, otherwise the local values are kept. Null is ignored.
    void AddSticker(TrelkStickerSpriteStickerObject* sticker, bool worldPositionStays);
    void AddText(TrelkTextStickerObject* text, bool worldPositionStays);
    void AddUserImportedImage(TrelkStickerImportedImageStickerObject* image,
                              bool worldPositionStays);
    void AddTemplateSticker(TrelkTemplateStickerObject* templateSticker, bool worldPositionStays);

    // Takes the object out of its kind's list; its scene object stays where it is. Null, an
    // object of another class or one not in its list changes nothing.
    void RemoveTrelkObject(TrelkObject* trelkObject);

private:
    engine::Handle<engine::Transform> CreateContainer(const char* name);

    engine::Handle<engine::Transform> _stickersContainer;
    engine::Handle<engine::Transform> _textContainer;
    engine::Handle<engine::Transform> _userImportedImagesContainer;
    engine::Handle<engine::Transform> _templateStickersContainer;
    std::shared_ptr<trelk::TrelkData> _trelkData;
    std::vector<engine::Handle<TrelkStickerSpriteStickerObject>> _stickers;
    std::vector<engine::Handle<TrelkTextStickerObject>> _texts;
    std::vector<engine::Handle<TrelkStickerImportedImageStickerObject>> _userImportedImages;
    std::vector<engine::Handle<TrelkTemplateStickerObject>> _templateStickers;
};

}  // namespace trelk
