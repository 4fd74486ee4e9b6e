/*
 * Shows a photo the user imported and keeps its texture in the record. Initialize applies the
 * stored layer and, when the record has only an address, starts a detached download that ends in
 * SetSprite. SetSprite is also what puts the texture into the record, where the content serializer
 * later reads the pixels to save. Serialize copies the live transform and sorting order back.
 */
#include "module/content/TrelkStickerImportedImageStickerObject.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "module/content/ContentUtils.h"
#include "module/content/IPictureDownloader.h"
#include "module/networking/ContentDownloadUtils.h"

namespace trelk {
namespace {
const engine::Logger TrelkStickerImportedImageStickerObjectLog(
    "TrelkStickerImportedImageStickerObject");
}

ImportedImageSticker* TrelkStickerImportedImageStickerObject::ImportedImageStickerContent() const {
    return dynamic_cast<ImportedImageSticker*>(Content());
}

void TrelkStickerImportedImageStickerObject::Inject(engine::Resolver& resolver) {
    TrelkStickerSpriteObject::Inject(resolver);
    _downloader = resolver.TryResolve<IPictureDownloader>();
}

void TrelkStickerImportedImageStickerObject::Initialize(std::shared_ptr<StickerContent> content) {
    // The base goes first because the record is read back through Content() just below.
    TrelkStickerSpriteObject::Initialize(std::move(content));
    const ImportedImageSticker* record = ImportedImageStickerContent();
    if (record == nullptr) {
        return;
    }
    if (engine::SpriteRenderer* renderer = StickerRenderer()) {
        renderer->SetSortingOrder(record->OrderInLayer);
    }
    // Whoever made a record with a texture shows it.
    if (record->ImportedTexture) {
        return;
    }
    // A missing picture and a picture without an address both become an empty string, so one test
    // covers them.
    const std::string url =
        record->UserPicture && record->UserPicture->Url ? *record->UserPicture->Url : "";
    if (url.empty()) {
        TrelkStickerImportedImageStickerObjectLog.Warning(
            "The imported photo's record names no picture; it stays without one");
        return;
    }
    // Initialize returns before the photo arrives; the object shows it once the download
    // completes.
    engine::Forget(DownloadPhotoAsync(url), "TrelkStickerImportedImageStickerObject");
}

// The address is taken by value so that the coroutine owns it after Initialize has returned.
engine::Task<void> TrelkStickerImportedImageStickerObject::DownloadPhotoAsync(std::string url) {
    engine::Handle<TrelkStickerImportedImageStickerObject> self(this);
    co_await engine::SwitchToMainThread();
    std::shared_ptr<engine::Texture2D> texture;
    // The downloader is optional in the container; without one the shared download utility fetches
    // the photo.
    if (_downloader != nullptr) {
        engine::Task<std::shared_ptr<engine::Texture2D>> download = _downloader->DownloadImage(url);
        texture = co_await std::move(download);
    } else {
        engine::Task<std::shared_ptr<engine::Texture2D>> download =
            ContentDownloadUtils::DownloadImage(url);
        texture = co_await std::move(download);
    }
    // The object may have been destroyed during the download, so the handle is tested before any
    // member is used.
    if (!self || !texture) {
        co_return;
    }
    SetSprite(texture);
}

void TrelkStickerImportedImageStickerObject::SetSprite(
    const std::shared_ptr<engine::Texture2D>& texture) {
    // The sprite is made before anything is changed, so a texture that yields none leaves both the
    // record and the display as they were.
    std::shared_ptr<engine::Sprite> sprite = ToSprite(texture);
    if (!sprite) {
        TrelkStickerImportedImageStickerObjectLog.Warning(
            "No picture for the imported photo; it keeps what it shows");
        return;
    }
    if (ImportedImageSticker* record = ImportedImageStickerContent()) {
        record->ImportedTexture = texture;
    }
    TrelkStickerSpriteObject::SetSprite(std::move(sprite));
}

engine::Task<void> TrelkStickerImportedImageStickerObject::Serialize() {
    engine::Handle<TrelkStickerImportedImageStickerObject> self(this);
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    SerializeStickerTransform();
    ImportedImageSticker* record = ImportedImageStickerContent();
    // Without a renderer there is no live order to read, and the record keeps the layer it has.
    if (record != nullptr && StickerRenderer() != nullptr) {
        record->OrderInLayer = StickerRenderer()->SortingOrder();
    }
}

}  // namespace trelk
