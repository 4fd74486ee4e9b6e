/*
 * Ties a sprite sticker's record to the sprite shown for it. The address comes either from the
 * three names in the record (Initialize) or from the caller (SetStickerAddress), and both paths
 * end in LoadSpriteAsync. A sprite that arrives in time goes to the base's SetSprite, which starts
 * the UpdateBoundsAsync override: collider first, distance scale a frame later. _spriteRequest is
 * shared by all loads and decides which result may still be shown.
 */
#include "module/content/TrelkStickerSpriteStickerObject.h"

#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "module/content/IContentAssets.h"
#include "module/content/StickerAddress.h"

namespace trelk {
namespace {
const engine::Logger TrelkStickerSpriteStickerObjectLog("TrelkStickerSpriteStickerObject");

bool Present(const NullableString& name) {
    return name.has_value() && !name->empty();
}
}  // namespace

SpriteSticker* TrelkStickerSpriteStickerObject::SpriteStickerContent() const {
    return dynamic_cast<SpriteSticker*>(Content());
}

void TrelkStickerSpriteStickerObject::Inject(engine::Resolver& resolver) {
    TrelkStickerSpriteObject::Inject(resolver);
    _assets = resolver.TryResolve<IContentAssets>();
}

void TrelkStickerSpriteStickerObject::Initialize(std::shared_ptr<StickerContent> content) {
    // The base goes first because SpriteStickerContent reads the content it was given.
    TrelkStickerSpriteObject::Initialize(std::move(content));
    const SpriteSticker* record = SpriteStickerContent();
    if (record == nullptr) {
        return;
    }
    // Set directly on the renderer rather than through UpdateSortingOrder: the collider's depth is
    // brought up to date by UpdateBoundsAsync once the sprite is shown.
    if (engine::SpriteRenderer* renderer = StickerRenderer()) {
        renderer->SetSortingOrder(record->OrderInLayer);
    }
    if (!Present(record->StickerTheme) || !Present(record->StickerCategory) ||
        !Present(record->StickerTextureName)) {
        return;
    }
    // Each load takes the next number. If loads 1 and 2 overlap, _spriteRequest is 2 by the time
    // load 1 returns, so its sprite is dropped in whichever order the two finish.
    engine::Forget(
        LoadSpriteAsync(BuildStickerAddress(*record->StickerTheme, *record->StickerCategory,
                                            *record->StickerTextureName),
                        ++_spriteRequest),
        "TrelkStickerSpriteStickerObject");
}

void TrelkStickerSpriteStickerObject::SetStickerAddress(const std::string& address) {
    if (address.empty()) {
        TrelkStickerSpriteStickerObjectLog.Warning("Cannot get sticker, address invalid");
        return;
    }
    _stickerAddress = address;
    WriteNamesIntoRecord(address);
    engine::Forget(LoadSpriteAsync(address, ++_spriteRequest), "TrelkStickerSpriteStickerObject");
}

void TrelkStickerSpriteStickerObject::WriteNamesIntoRecord(const std::string& address) {
    SpriteSticker* record = SpriteStickerContent();
    if (record == nullptr) {
        return;
    }
    StickerNames names = ParseStickerAddress(address);
    record->StickerTheme = std::move(names.Theme);
    record->StickerCategory = std::move(names.Category);
    record->StickerTextureName = std::move(names.TextureName);
}

engine::Task<void> TrelkStickerSpriteStickerObject::LoadSpriteAsync(std::string address,
                                                                    std::uint64_t request) {
    engine::Handle<TrelkStickerSpriteStickerObject> self(this);
    co_await engine::SwitchToMainThread();
    if (_assets == nullptr) {
        TrelkStickerSpriteStickerObjectLog.Warning(
            "No asset service: the sticker {} stays without its sprite", address);
        co_return;
    }
    engine::Task<std::shared_ptr<engine::Sprite>> load = _assets->LoadSprite(address);
    std::shared_ptr<engine::Sprite> sprite = co_await std::move(load);
    // A sticker destroyed meanwhile, or given another sprite since, keeps what it has.
    if (!self || request != _spriteRequest) {
        co_return;
    }
    // A null sprite from a failed load is ignored by SetSprite, so the previous sprite, collider
    // and scale remain.
    SetSprite(std::move(sprite));
}

engine::Task<void> TrelkStickerSpriteStickerObject::UpdateBoundsAsync() {
    engine::Handle<TrelkStickerSpriteStickerObject> self(this);
    // The base runs to its end before the scale is touched, so the collider is sized first. The
    // handle is checked again after each wait, since the object may go during either.
    engine::Task<void> base = TrelkStickerSpriteObject::UpdateBoundsAsync();
    co_await std::move(base);
    if (!self) {
        co_return;
    }
    co_await engine::EndOfFrame();
    if (!self) {
        co_return;
    }
    NormalizeScale(false);
}

engine::Task<void> TrelkStickerSpriteStickerObject::Serialize() {
    engine::Handle<TrelkStickerSpriteStickerObject> self(this);
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    SerializeStickerTransform();
    // Needed when the address was set before a sprite record existed: WriteNamesIntoRecord did
    // nothing then, and the stored address lets the names reach the record now.
    if (!_stickerAddress.empty()) {
        WriteNamesIntoRecord(_stickerAddress);
    }
}

}  // namespace trelk
