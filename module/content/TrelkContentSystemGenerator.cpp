/*
 * Turns records, or a user's tap on a surface, into scene objects filed in a content system. A
 * rebuild waits for the four shared templates, then builds sprites, texts, photos and template
 * objects in that order, each from its record and its stored local transform. The add operations
 * run synchronously on templates that are already held, and place the new object at the hit
 * instead. Coroutines here can outlive both the generator and the content system, so they test a
 * weak lifetime pointer and the system handle after waits before they go on. Failures travel as
 * ContentError in rebuilds and become log lines in adds.
 */
#include "module/content/TrelkContentSystemGenerator.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/InjectGameObject.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "module/content/ContentError.h"
#include "module/content/IContentAssets.h"
#include "module/content/TrelkContentSystem.h"
#include "module/content/TrelkStickerImportedImageStickerObject.h"
#include "module/content/TrelkStickerSpriteStickerObject.h"
#include "module/content/TrelkTemplateStickerObject.h"
#include "module/content/TrelkTextStickerObject.h"

#include <algorithm>
#include <cmath>

namespace trelk {
namespace {

const engine::Logger TrelkContentSystemGeneratorLog("TrelkContentSystemGenerator");

// The handle is weak and empties when the scene destroys the system, so this is asked again after
// a wait and before each object is built.
void RequireSystem(const engine::Handle<TrelkContentSystem>& system) {
    if (!system) {
        throw ContentError("The content system was destroyed while it was being rebuilt");
    }
}

// A list from elsewhere may be null; it is rebuilt as an empty one.
template <typename T>
bool ListPresent(const NullableList<T>& records, const char* name) {
    // Only a null list warns; a list that is present but has no records passes, and the caller's
    // loop simply does nothing.
    if (!records) {
        TrelkContentSystemGeneratorLog.Warning("The record's {} list is absent; it counts as empty",
                                               name);
        return false;
    }
    return true;
}

}  // namespace

TrelkContentSystemGenerator::TrelkContentSystemGenerator(
    const TrelkContentSystemGeneratorSettings& settings, IContentAssets& assets,
    engine::Resolver& container)
    : _settings(settings), _assets(assets), _container(container) {
}

void TrelkContentSystemGenerator::Initialize() {
    // With the scene's wiring, so that the templates are there before any add can be asked.
    engine::Forget(LoadTemplatesAtWiring(), "TrelkContentSystemGenerator");
}

engine::Task<void> TrelkContentSystemGenerator::LoadTemplatesAtWiring() {
    // A failed load leaves _templatesLoaded false, which is what makes the next LoadTemplates call
    // start over instead of returning early.
    try {
        engine::Task<void> loading = LoadTemplates();
        co_await std::move(loading);
    } catch (const std::exception& error) {
        // A content system asked for later tries again and reports it to its caller.
        TrelkContentSystemGeneratorLog.Error("The content templates cannot be loaded: {}",
                                             error.what());
    }
}

engine::Task<void> TrelkContentSystemGenerator::LoadTemplates() {
    co_await engine::SwitchToMainThread();
    if (_templatesLoaded) {
        co_return;
    }
    // Taken before the first wait, because the generator may be gone when a load returns. A local
    // weak pointer can still be read then, while a member cannot.
    std::weak_ptr<int> alive = _lifetime;
    for (const std::string* key : {&_settings.TrelkSystemTemplate, &_settings.StickerTemplate,
                                   &_settings.TextTemplate, &_settings.ImportedImageTemplate}) {
        engine::Task<void> loading = _assets.KeepTemplateLoaded(*key);
        co_await std::move(loading);
        // Ends quietly instead of throwing, so a caller cannot tell this from success and has to
        // test its own weak pointer before it touches a member.
        if (alive.expired()) {
            co_return;
        }
    }
    // Set only after all four loads. A caller that arrives while loading is under way therefore
    // walks the keys too, so KeepTemplateLoaded can be asked for the same key more than once.
    _templatesLoaded = true;
}

// Builds without waiting, which is why the template must already be held. The result is not yet in
// any content system; the caller initializes it and adds it.
template <typename T>
engine::Handle<T> TrelkContentSystemGenerator::InstantiateThroughContainer(const std::string& key) {
    if (!_templatesLoaded) {
        throw ContentError("The object template " + key +
                           " is not loaded: make a content system first");
    }
    engine::Handle<engine::GameObject> instance = _assets.InstantiateHeldTemplate(key);
    if (!instance) {
        throw ContentError("The instance of the object template " + key + " is gone");
    }
    engine::Handle<T> component = instance->GetComponent<T>();
    if (!component) {
        // The instance already exists in the scene at this point, so it has to be destroyed before
        // the throw or it would stay there without an owner.
        engine::Object::Destroy(instance);
        throw ContentError("The object template " + key + " has no " + engine::TypeName<T>() +
                           " component");
    }
    // Injection comes after the component check, so a rejected instance is not wired up, and
    // before the return, so the callers' Initialize runs on an object that has been through it.
    engine::InjectGameObject(_container, *instance);
    return component;
}

engine::Task<engine::Handle<TrelkContentSystem>> TrelkContentSystemGenerator::GenerateNewSystem() {
    co_await engine::SwitchToMainThread();
    std::weak_ptr<int> alive = _lifetime;
    engine::Task<void> loading = LoadTemplates();
    co_await std::move(loading);
    // LoadTemplates also returns normally when the generator has ended, so this test must precede
    // the use of _settings below.
    if (alive.expired()) {
        throw ContentError("The generator ended before the content system was made");
    }
    engine::Handle<TrelkContentSystem> system =
        InstantiateThroughContainer<TrelkContentSystem>(_settings.TrelkSystemTemplate);
    // A new system starts with an empty record of its own, so TrelkData() is not null for whoever
    // receives it.
    system->SetTrelkData(std::make_shared<TrelkData>());
    co_return system;
}

engine::Task<engine::Handle<TrelkContentSystem>> TrelkContentSystemGenerator::Recreate(
    engine::Handle<TrelkContentSystem> system, std::shared_ptr<TrelkData> data) {
    co_await engine::SwitchToMainThread();
    RequireSystem(system);
    if (!data) {
        throw ContentError("Recreate needs a record");
    }
    // The record is set before the loads, so a rebuild that fails later leaves the system holding
    // the new record. Objects already in the system are not cleared; the rebuilt ones are appended
    // after them.
    system->SetTrelkData(data);
    std::weak_ptr<int> alive = _lifetime;
    engine::Task<void> loading = LoadTemplates();
    co_await std::move(loading);
    if (alive.expired()) {
        throw ContentError("The generator ended during the rebuild");
    }
    // The template objects' own templates load on workers while the other kinds are built, so
    // that the template objects, made strictly one at a time last, rarely wait for a load.
    std::vector<std::shared_ptr<void>> templateHolds = HoldTemplatesOf(*data);
    // Each kind is awaited before the next starts. The list is passed by reference into the
    // record, which stays alive because this coroutine's `data` parameter shares it until the end.
    engine::Task<void> stickers = GenerateStickerObjectsForTrelk(data->StickersInformation, system);
    co_await std::move(stickers);
    engine::Task<void> texts = GenerateTextObjectsForTrelk(data->StickersTextInformation, system);
    co_await std::move(texts);
    engine::Task<void> photos = GenerateUserImportedImagesForTrelk(data->ImportedImages, system);
    co_await std::move(photos);
    engine::Task<void> templates =
        GenerateTemplateStickersForTrelk(data->CustomContent.TemplateStickers, system);
    co_await std::move(templates);
    co_return system;
}

// The caller keeps the returned holds for as long as it needs the templates; Recreate keeps them
// until it finishes or throws.
std::vector<std::shared_ptr<void>> TrelkContentSystemGenerator::HoldTemplatesOf(
    const TrelkData& data) {
    std::vector<std::shared_ptr<void>> holds;
    if (!data.CustomContent.TemplateStickers) {
        return holds;
    }
    std::vector<std::string> keys;
    for (const Shared<TemplateSticker>& record : *data.CustomContent.TemplateStickers) {
        const std::optional<std::string> key = record->RuntimeKey.AsString();
        // One hold per distinct key: records naming A, B, A give two holds. A missing or empty key
        // is skipped here and fails later in GenerateTemplateStickerObject, when its turn comes.
        if (key && !key->empty() && std::find(keys.begin(), keys.end(), *key) == keys.end()) {
            keys.push_back(*key);
            holds.push_back(_assets.HoldTemplate(*key));
        }
    }
    return holds;
}

engine::Task<void> TrelkContentSystemGenerator::GenerateStickerObjectsForTrelk(
    const SharedList<SpriteSticker>& records, engine::Handle<TrelkContentSystem> system) {
    co_await engine::SwitchToMainThread();
    if (!ListPresent(records, "StickersInformation")) {
        co_return;
    }
    // The loop body has no wait, so the record's list can be walked directly, without the copy
    // that the template objects need.
    for (const Shared<SpriteSticker>& record : *records) {
        RequireSystem(system);
        auto sticker = GenerateSpriteStickerObject(record.Pointer());
        // False keeps the local values that were just set from the record. With a container at (0,
        // 0, 5), unrotated and unscaled, a stored position of (1, 0, 0) stays as it is; true would
        // turn it into (1, 0, -5) for an object that had no parent.
        system->AddSticker(sticker.Get(), false);
    }
}

engine::Task<void> TrelkContentSystemGenerator::GenerateTextObjectsForTrelk(
    const SharedList<TextSticker>& records, engine::Handle<TrelkContentSystem> system) {
    co_await engine::SwitchToMainThread();
    if (!ListPresent(records, "StickersTextInformation")) {
        co_return;
    }
    for (const Shared<TextSticker>& record : *records) {
        RequireSystem(system);
        auto text = GenerateTrelkTextStickerObject(record.Pointer());
        // Added in record order, so the content system's list has the same order as the record's.
        system->AddText(text.Get(), false);
    }
}

engine::Task<void> TrelkContentSystemGenerator::GenerateUserImportedImagesForTrelk(
    const SharedList<ImportedImageSticker>& records, engine::Handle<TrelkContentSystem> system) {
    co_await engine::SwitchToMainThread();
    if (!ListPresent(records, "ImportedImages")) {
        co_return;
    }
    for (const Shared<ImportedImageSticker>& record : *records) {
        RequireSystem(system);
        // A throw here leaves the loop and the whole rebuild; photos added before it remain in the
        // system.
        auto photo = GenerateUserImportedImageStickerObject(record.Pointer());
        system->AddUserImportedImage(photo.Get(), false);
    }
}

engine::Task<void> TrelkContentSystemGenerator::GenerateTemplateStickersForTrelk(
    const SharedList<TemplateSticker>& records, engine::Handle<TrelkContentSystem> system) {
    co_await engine::SwitchToMainThread();
    if (!ListPresent(records, "CustomContent.TemplateStickers")) {
        co_return;
    }
    // A copy of the list (sharing its records): the waits below let others change the list.
    const std::vector<Shared<TemplateSticker>> shared = *records;
    // Needed besides the system handle: either the generator or the content system can go away
    // during the wait on each object.
    std::weak_ptr<int> alive = _lifetime;
    for (const Shared<TemplateSticker>& record : shared) {
        engine::Task<engine::Handle<TrelkTemplateStickerObject>> making =
            GenerateTemplateStickerObject(record.Pointer());
        engine::Handle<TrelkTemplateStickerObject> templateSticker = co_await std::move(making);
        // The finished object belongs to no content system yet, so if either side is gone it must
        // be destroyed here. Its own handle is tested too, since the scene may have destroyed it
        // already.
        if (alive.expired() || !system) {
            if (templateSticker) {
                engine::Object::Destroy(&templateSticker->GetGameObject());
            }
            // Throws when the system is gone, so that message wins if both have ended. It is a
            // free function and needs no living generator; the throw after it covers the case
            // where only the generator ended.
            RequireSystem(system);
            throw ContentError("The generator ended during the rebuild");
        }
        system->AddTemplateSticker(templateSticker.Get(), false);
    }
}

engine::Handle<TrelkStickerSpriteStickerObject>
TrelkContentSystemGenerator::GenerateSpriteStickerObject(std::shared_ptr<SpriteSticker> record) {
    auto sticker =
        InstantiateThroughContainer<TrelkStickerSpriteStickerObject>(_settings.StickerTemplate);
    // Without a record the object gets a fresh one, so Initialize is not handed null.
    auto content = record ? std::move(record) : std::make_shared<SpriteSticker>();
    sticker->Initialize(content);
    // Applied after Initialize, so a stored transform overrides any pose set there.
    ApplyStickerTransform(sticker->GetTransform(), content->StickerTransform);
    return sticker;
}

engine::Handle<TrelkTextStickerObject> TrelkContentSystemGenerator::GenerateTrelkTextStickerObject(
    std::shared_ptr<TextSticker> record) {
    auto text = InstantiateThroughContainer<TrelkTextStickerObject>(_settings.TextTemplate);
    auto content = record ? std::move(record) : std::make_shared<TextSticker>();
    text->Initialize(content);
    ApplyStickerTransform(text->GetTransform(), content->StickerTransform);
    return text;
}

engine::Handle<TrelkStickerImportedImageStickerObject>
TrelkContentSystemGenerator::GenerateUserImportedImageStickerObject(
    std::shared_ptr<ImportedImageSticker> record) {
    auto photo = InstantiateThroughContainer<TrelkStickerImportedImageStickerObject>(
        _settings.ImportedImageTemplate);
    auto content = record ? std::move(record) : std::make_shared<ImportedImageSticker>();
    photo->Initialize(content);
    ApplyStickerTransform(photo->GetTransform(), content->StickerTransform);
    return photo;
}

engine::Task<engine::Handle<TrelkTemplateStickerObject>>
TrelkContentSystemGenerator::GenerateTemplateStickerObject(
    std::shared_ptr<TemplateSticker> record) {
    co_await engine::SwitchToMainThread();
    // Unlike the other kinds, this one has no fallback to an empty record, because the record's
    // key is what names the template to instantiate.
    if (!record) {
        throw ContentError("A template sticker without a record cannot be made");
    }
    const std::optional<std::string> key = record->RuntimeKey.AsString();
    if (!key || key->empty()) {
        throw ContentError("A template sticker's RuntimeKey names no object template: " +
                           record->RuntimeKey.Text());
    }
    engine::Task<engine::Handle<engine::GameObject>> instantiating =
        _assets.InstantiateTemplate(*key, {});
    // After this wait only locals, the `record` parameter and a static method are used, so the
    // rest can run even if the generator has ended; the caller then finds that out and destroys
    // the object.
    engine::Handle<engine::GameObject> instance = co_await std::move(instantiating);
    if (!instance) {
        throw ContentError("The instance of the object template " + *key + " is gone");
    }
    engine::Handle<TrelkTemplateStickerObject> templateSticker =
        instance->GetComponent<TrelkTemplateStickerObject>();
    if (!templateSticker) {
        engine::Object::Destroy(instance);
        throw ContentError("The object template " + *key +
                           " has no TrelkTemplateStickerObject component");
    }
    templateSticker->Initialize(record);
    ApplyStickerTransform(templateSticker->GetTransform(), record->StickerTransform);
    co_return templateSticker;
}

// The handle is passed by reference and filled by the first step of `make`, so that when a later
// step throws, the object already made is known here and can be destroyed. If the first step
// itself throws, the handle is still empty and there is nothing to undo.
template <typename T, typename Make>
engine::Handle<T> TrelkContentSystemGenerator::AddOrReport(const std::string& what, Make&& make) {
    engine::Handle<T> object;
    try {
        make(object);
        return object;
    } catch (const std::exception& error) {
        TrelkContentSystemGeneratorLog.Error("Cannot add {}: {}", what, error.what());
    } catch (...) {
        TrelkContentSystemGeneratorLog.Error("Cannot add {}: a non-standard exception", what);
    }
    // Nothing half made is left behind.
    if (object) {
        engine::Object::Destroy(&object->GetGameObject());
    }
    return {};
}

engine::Handle<TrelkTextStickerObject> TrelkContentSystemGenerator::AddText(
    TrelkContentSystem& system, const std::string& text, const HitData& hit) {
    return AddOrReport<TrelkTextStickerObject>("the text \"" + text + "\"",
                                               [&](engine::Handle<TrelkTextStickerObject>& object) {
                                                   object = GenerateTrelkTextStickerObject();
                                                   object->SetText(text);
                                                   // Added before it is placed: PlaceAtHit writes world
                                                   // position and rotation but local scale and tilt,
                                                   // and the local values must be relative to the final
                                                   // parent.
                                                   system.AddText(object.Get(), false);
                                                   PlaceAtHit(object->GetTransform(), hit);
                                               });
}

engine::Handle<TrelkStickerSpriteStickerObject> TrelkContentSystemGenerator::AddSpriteSticker(
    TrelkContentSystem& system, const std::string& stickerAddress, const HitData& hit) {
    return AddOrReport<TrelkStickerSpriteStickerObject>(
        "the sprite sticker " + stickerAddress,
        [&](engine::Handle<TrelkStickerSpriteStickerObject>& sticker) {
            sticker = GenerateSpriteStickerObject();
            // Inside the callback, so an exception from setting the address is logged and the
            // sticker destroyed like any other failed step.
            sticker->SetStickerAddress(stickerAddress);
            system.AddSticker(sticker.Get(), false);
            PlaceAtHit(sticker->GetTransform(), hit);
        });
}

engine::Handle<TrelkStickerImportedImageStickerObject>
TrelkContentSystemGenerator::AddImportedImage(TrelkContentSystem& system,
                                              const std::shared_ptr<engine::Texture2D>& texture,
                                              const HitData& hit) {
    // Built before the attempt, for the log only: a 640 by 480 texture that fails reads "Cannot
    // add the imported photo of 640 x 480 pixels: ...". A null texture is described separately,
    // since its size cannot be read.
    const std::string what = texture ? "the imported photo of " + std::to_string(texture->Width()) +
                                           " x " + std::to_string(texture->Height()) + " pixels"
                                     : std::string("an imported photo without a picture");
    return AddOrReport<TrelkStickerImportedImageStickerObject>(
        what, [&](engine::Handle<TrelkStickerImportedImageStickerObject>& photo) {
            photo = GenerateUserImportedImageStickerObject();
            system.AddUserImportedImage(photo.Get(), false);
            PlaceAtHit(photo->GetTransform(), hit);
            photo->SetSprite(texture);
            // Has to follow PlaceAtHit, which resets the local scale to one and would overwrite a
            // scale set earlier.
            photo->NormalizeScale(true);
        });
}

engine::Handle<TrelkTemplateStickerObject> TrelkContentSystemGenerator::AddTemplateSticker(
    TrelkContentSystem& system, TrelkTemplateStickerObject& templateSticker) {
    // The object already exists and has its place in the world, so true keeps that pose while it
    // moves under the container. Nothing is instantiated here, so a failed add has nothing to
    // clean up.
    system.AddTemplateSticker(&templateSticker, true);
    return engine::Handle<TrelkTemplateStickerObject>(&templateSticker);
}

void TrelkContentSystemGenerator::PlaceAtHit(engine::Transform& transform, const HitData& hit) {
    transform.SetPosition(hit.Position);
    // The limit is on the squared length, so normals up to about 0.000001 long count as missing
    // and are replaced by world up; (0, 0, 2) becomes (0, 0, 1).
    const engine::Vector3 normal =
        hit.Normal.SqrMagnitude() > 1e-12f ? hit.Normal.Normalized() : engine::Vector3::Up();
    // The turn from the current up axis to the normal is multiplied on the left, so it acts in
    // world space on top of the rotation the object already has.
    transform.SetRotation(engine::Quaternion::FromToRotation(transform.Up(), normal) *
                          transform.Rotation());
    transform.SetLocalScale(engine::Vector3::One());
    // Read after the turn, so y and z carry the surface's direction and only x is replaced.
    // Without a parent rotation, an unrotated object on a floor with normal (0, 1, 0) reads (0, 0,
    // 0) and ends at (90, 0, 0).
    const engine::Vector3 euler = transform.LocalEulerAngles();
    transform.SetLocalRotation(engine::Quaternion::Euler(90.0f, euler.y, euler.z));
}

void TrelkContentSystemGenerator::ApplyStickerTransform(
    engine::Transform& transform, const std::optional<StickerTransform>& stored) {
    // Without a stored transform the object keeps the pose it already has.
    if (!stored) {
        return;
    }
    engine::Quaternion rotation = stored->Rotation;
    // This is the squared length, and the limits below apply to it. (0, 0, 0, 2) gives 4 and is
    // normalized to (0, 0, 0, 1), while (0, 0, 0, 1.00004) gives about 1.00008 and is kept.
    const float length = rotation.x * rotation.x + rotation.y * rotation.y +
                         rotation.z * rotation.z + rotation.w * rotation.w;
    // A rotation that is already unit is kept exactly, so a rebuilt record serializes back to
    // the same values; a zero one (a record that lacks it) reads as identity.
    if (length <= 1e-12f) {
        rotation = engine::Quaternion::Identity();
    } else if (std::abs(length - 1.0f) > 1e-4f) {
        rotation = engine::Quaternion::Normalize(rotation);
    }
    // These are local values, so whoever adds the object to a content system afterwards must pass
    // false for worldPositionStays, as the rebuild loops do.
    transform.SetLocalPositionAndRotation(stored->Position, rotation);
    transform.SetLocalScale(stored->Scale);
}

}  // namespace trelk
