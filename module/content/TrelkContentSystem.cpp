/*
 * Sorts the content objects of one trelk into four pairs of a list and a container. The
 * constructor builds the containers, so that later adds have a parent to hang their object under.
 * Adds share one helper that lists the object first and then re-parents it, while removal picks
 * the list by the object's runtime class. The lists hold weak handles, so dropping an entry here
 * does not destroy the scene object.
 */
#include "module/content/TrelkContentSystem.h"

#include "engine/scene/GameObject.h"
#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"

#include <algorithm>

namespace trelk {
namespace {

template <typename T>
void Append(std::vector<engine::Handle<T>>& list, T* object, engine::Transform* container,
            bool worldPositionStays) {
    if (object == nullptr) {
        return;
    }
    // The entry is made even without a container; the object then keeps the parent it had.
    // Duplicates are not looked for, so a second add of one object lists it twice.
    list.emplace_back(object);
    if (container != nullptr) {
        object->GetTransform().SetParent(container, worldPositionStays);
    }
}

template <typename T>
void Remove(std::vector<engine::Handle<T>>& list, T* object) {
    // Matches by address. `object` is not null here, so an entry whose object was destroyed reads
    // as null and cannot match. Only the first match is erased, and the rest keep their order.
    const auto found = std::find_if(
        list.begin(), list.end(), [object](const auto& handle) { return handle.Get() == object; });
    if (found != list.end()) {
        list.erase(found);
    }
}

template <typename T>
void AppendAll(std::vector<engine::Handle<TrelkObject>>& out,
               const std::vector<engine::Handle<T>>& list) {
    for (const auto& handle : list) {
        out.emplace_back(handle);
    }
}

}  // namespace

TrelkContentSystem::TrelkContentSystem() {
    _stickersContainer = CreateContainer(SpriteStickersName);
    _textContainer = CreateContainer(TextStickersName);
    _userImportedImagesContainer = CreateContainer(UserImportedImageStickersName);
    _templateStickersContainer = CreateContainer(TemplateStickersName);
}

engine::Handle<engine::Transform> TrelkContentSystem::CreateContainer(const char* name) {
    engine::Handle<engine::GameObject> container = engine::GameObject::Create(name);
    if (!container) {
        return {};
    }
    engine::Transform& t = container->GetTransform();
    // Parent first: the local position and scale then count from the root. SetRotation takes a
    // world value, so under a root turned by 30 degrees the container still starts with no world
    // rotation.
    t.SetParent(&GetTransform(), true);
    t.SetLocalPosition(engine::Vector3::Zero());
    t.SetLocalScale(engine::Vector3::One());
    t.SetRotation(engine::Quaternion::Identity());
    return engine::Handle<engine::Transform>(&t);
}

std::vector<engine::Handle<TrelkObject>> TrelkContentSystem::AllObjects() const {
    std::vector<engine::Handle<TrelkObject>> all;
    all.reserve(_stickers.size() + _texts.size() + _userImportedImages.size() +
                _templateStickers.size());
    AppendAll(all, _stickers);
    AppendAll(all, _texts);
    AppendAll(all, _userImportedImages);
    AppendAll(all, _templateStickers);
    return all;
}

// Counts entries, not living objects: three stickers, one of them destroyed but not removed, plus
// two texts give 5, the same as AllObjects().size().
int TrelkContentSystem::AllObjectsCount() const {
    return static_cast<int>(_stickers.size() + _texts.size() + _userImportedImages.size() +
                            _templateStickers.size());
}

void TrelkContentSystem::AddSticker(TrelkStickerSpriteStickerObject* sticker,
                                    bool worldPositionStays) {
    Append(_stickers, sticker, StickersContainer(), worldPositionStays);
}

void TrelkContentSystem::AddText(TrelkTextStickerObject* text, bool worldPositionStays) {
    Append(_texts, text, TextContainer(), worldPositionStays);
}

void TrelkContentSystem::AddUserImportedImage(TrelkStickerImportedImageStickerObject* image,
                                              bool worldPositionStays) {
    Append(_userImportedImages, image, UserImportedImagesContainer(), worldPositionStays);
}

void TrelkContentSystem::AddTemplateSticker(TrelkTemplateStickerObject* templateSticker,
                                            bool worldPositionStays) {
    Append(_templateStickers, templateSticker, TemplateStickersContainer(), worldPositionStays);
}

void TrelkContentSystem::RemoveTrelkObject(TrelkObject* trelkObject) {
    if (trelkObject == nullptr) {
        return;
    }
    // The class decides the list, so a new kind of content object needs its own branch here as
    // well as its own list and container.
    if (auto* sticker = dynamic_cast<TrelkStickerSpriteStickerObject*>(trelkObject)) {
        Remove(_stickers, sticker);
    } else if (auto* text = dynamic_cast<TrelkTextStickerObject*>(trelkObject)) {
        Remove(_texts, text);
    } else if (auto* image = dynamic_cast<TrelkStickerImportedImageStickerObject*>(trelkObject)) {
        Remove(_userImportedImages, image);
    } else if (auto* templateSticker = dynamic_cast<TrelkTemplateStickerObject*>(trelkObject)) {
        Remove(_templateStickers, templateSticker);
    }
}

}  // namespace trelk
