/*
 * Turns a button press into a photo sticker at the place the camera looked at when the button was
 * pressed. HandleButtonClick settles the place and then starts one of two coroutines: ImportAsync
 * goes through the gallery, AddEditorImageAsync through the asset catalogue. Both end by passing a
 * texture and the place to the creation tools manager. The button can be destroyed while either is
 * suspended, so each holds a handle to it and tests that handle after an await before touching
 * members.
 */
#include "module/creation/ImportUserImageButton.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/image/ImageOps.h"
#include "engine/render/Texture2D.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/core/CameraManager.h"
#include "module/core/TrelkUtils.h"
#include "module/creation/ICreationToolsManager.h"
#include "module/ui/ViewShellPopups.h"
#include "platform/device/IGalleryService.h"

#include <algorithm>
#include <cmath>

namespace trelk {

namespace {

const engine::Logger ImportUserImageButtonLog("ImportUserImageButton");

}  // namespace

// Only the settings are required. The other collaborators may be null after this, and each is
// checked where it is used.
void ImportUserImageButton::Inject(engine::Resolver& resolver) {
    _creationToolsManager = resolver.TryResolve<ICreationToolsManager>();
    _cameraManager = resolver.TryResolve<CameraManager>();
    _appSettings = resolver.Resolve<AppSettings>();
    _analytics = resolver.TryResolve<ArAnalyticsManager>();
    _gallery = resolver.TryResolve<platform::IGalleryService>();
    _catalog = resolver.TryResolve<engine::AssetCatalog>();
}

void ImportUserImageButton::HandleButtonClick() {
    if (_cameraManager == nullptr) {
        ImportUserImageButtonLog.Error("TRELK _cameraManager is null");
        return;
    }
    HitData place;
    if (!_cameraManager->GetContentPlacementHitData(place)) {
        if (_analytics != nullptr) {
            _analytics->UserAttemptedToCreateOutsideCreationZone();
        }
        return;
    }
    // Stored before the identity test, so LastHitData also reports a press that was dropped
    // because its place was the identity. Such a place counts as no usable spot.
    hitData = place;
    if (hitData == HitData::Identity()) {
        return;
    }
    // Tested before the gallery, so an editor run needs no gallery service.
    if (TrelkUtils::IsEditor()) {
        engine::Forget(AddEditorImageAsync(hitData), "ImportUserImageButton");
        return;
    }
    if (_gallery == nullptr) {
        ImportUserImageButtonLog.Error("This device has no gallery to pick a photo from");
        return;
    }
    // The place is passed by value: a later press overwrites hitData, but the running import keeps
    // its own.
    engine::Forget(ImportAsync(hitData), "ImportUserImageButton");
}

engine::Task<void> ImportUserImageButton::ImportAsync(HitData place) {
    // The button may go while the picker is open; the handle tells.
    const engine::Handle<ImportUserImageButton> self(this);
    _importing = true;
    platform::GalleryPick pick = _gallery->PickImage("Select an image", "image/*");
    // A denied permission shows the popup but does not return. The awaited result still decides,
    // and the import ends below when it holds no path.
    if (pick.Permission == platform::PermissionStatus::Denied) {
        ImportUserImageButtonLog.Error("TRELK UIButtonImportUserImages Permission.Denied");
        ViewShellPopups::Show(PopupName::ImagesPermissionDenied);
    }
    const std::optional<std::filesystem::path> path = co_await std::move(pick.Result);
    // An empty path means nothing was picked. The flag is a member, so it is cleared only if the
    // button still exists.
    if (!self || !path) {
        if (self) {
            _importing = false;
        }
        co_return;
    }
    // The size limit is passed to the gallery, so a large photo can be reduced while loading.
    // FitToMaxSize afterwards covers a gallery that returns more than was asked for.
    engine::Task<platform::GalleryImageLoad> loading =
        _gallery->LoadImageAtPath(*path, _appSettings.UserImportedImageMaxFileSize, true, false);
    platform::GalleryImageLoad load = co_await std::move(loading);
    if (!self) {
        co_return;
    }
    if (!load.Texture) {
        ImportUserImageButtonLog.Error("Couldn't load texture from {}", path->string());
        _importing = false;
        co_return;
    }
    std::shared_ptr<engine::Texture2D> texture = co_await FitToMaxSize(std::move(load.Texture));
    if (!self) {
        co_return;
    }
    // The button's part ends here, so the flag is cleared before the manager is checked and
    // called.
    _importing = false;
    if (_creationToolsManager == nullptr) {
        ImportUserImageButtonLog.Error("No creation tools to add the photo to");
        co_return;
    }
    _creationToolsManager->AddUserImageToTrelkContentSystem(std::move(texture), place);
}

engine::Task<void> ImportUserImageButton::AddEditorImageAsync(HitData place) {
    const engine::Handle<ImportUserImageButton> self(this);
    if (_catalog == nullptr || _appSettings.UserImportedImage.empty()) {
        ImportUserImageButtonLog.Error("No test picture to import in the editor");
        co_return;
    }
    _importing = true;
    const engine::AssetOperation<std::shared_ptr<engine::Texture2D>> loading =
        _catalog->LoadAsset<engine::Texture2D>(_appSettings.UserImportedImage);
    co_await loading;
    if (!self) {
        co_return;
    }
    _importing = false;
    if (!loading.Succeeded()) {
        ImportUserImageButtonLog.Error("Couldn't load texture from {}",
                                       _appSettings.UserImportedImage);
        co_return;
    }
    // The asset stays the catalogue's: the sticker gets a copy of its own.
    auto texture = engine::Texture2D::FromImage(loading.Result()->GetImage(), true);
    // Released only after the copy is made, because the copy reads its pixels from the loaded
    // asset.
    _catalog->Release(loading);
    if (_creationToolsManager != nullptr) {
        _creationToolsManager->AddUserImageToTrelkContentSystem(std::move(texture), place);
    }
}

engine::Task<std::shared_ptr<engine::Texture2D>> ImportUserImageButton::FitToMaxSize(
    std::shared_ptr<engine::Texture2D> texture) {
    // The settings are read before the first suspension. After it only locals and the texture
    // parameter are used, so this coroutine can finish even if the button is destroyed meanwhile.
    const int maxSize = _appSettings.UserImportedImageMaxFileSize;
    const int larger = std::max(texture->Width(), texture->Height());
    // A limit of zero or less means no limit. A picture that already fits is returned as it is,
    // without a copy.
    if (maxSize <= 0 || larger <= maxSize) {
        co_return texture;
    }
    // A gallery that ignored the limit: the engine's resampler brings the picture down to it.
    const double scale = static_cast<double>(maxSize) / larger;
    // One scale for both sides keeps the proportions: 4000 by 3000 with a limit of 1000 gives
    // 0.25, hence 1000 by 750. The clamp matters for very thin pictures: 5000 by 1 would round to
    // a height of 0 and is held at 1.
    const int width =
        std::clamp(static_cast<int>(std::lround(texture->Width() * scale)), 1, maxSize);
    const int height =
        std::clamp(static_cast<int>(std::lround(texture->Height() * scale)), 1, maxSize);
    engine::Image source = texture->GetImage();
    // The image is moved into the lambda, so the worker resizes pixels it owns and does not touch
    // the texture.
    auto shrink = [source = std::move(source), width, height] {
        return engine::Resize(source, width, height);
    };
    engine::Task<engine::Image> shrinking = engine::RunOnWorker(std::move(shrink));
    engine::Image smaller = co_await std::move(shrinking);
    // The new texture takes over the format, mip chain, colour space flag and name of the old one;
    // only the size and pixels differ.
    auto fitted = std::make_shared<engine::Texture2D>(width, height, texture->Format(),
                                                      texture->MipChain(), texture->Linear());
    fitted->SetPixels(smaller);
    fitted->SetName(texture->Name());
    co_return fitted;
}

}  // namespace trelk
