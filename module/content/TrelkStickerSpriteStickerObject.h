#pragma once
// A sprite from a themed sticker sheet. Its record names the sheet's theme and category and the
// sprite; a new sticker is chosen by address (see StickerAddress.h). The sprite loads in the
// background: until it arrives (or when it never does) the sticker has no sprite and no
// collider, but it is listed, movable and serializable. Only the latest requested sprite is
// shown when loads overlap.

#include "module/content/TrelkStickerSpriteObject.h"

#include <cstdint>
#include <string>

namespace trelk {

class IContentAssets;

class TrelkStickerSpriteStickerObject final : public TrelkStickerSpriteObject {
public:
    // The sprite's address as set by SetStickerAddress; empty for a sticker built from a record.
    [[nodiscard]] const std::string& StickerAddress() const { return _stickerAddress; }
    // The record as a sprite sticker; null when it is of another kind.
    [[nodiscard]] SpriteSticker* SpriteStickerContent() const;

    // Restores the layer and starts loading the sprite the record names (nothing is tried when
    // a name is absent or empty).
    void Initialize(std::shared_ptr<StickerContent> content) override;
    // Stores the address, writes its names into the record and starts loading it. An empty
    // address changes nothing (warning "Cannot get sticker, address invalid").
    void SetStickerAddress(const std::string& address);
    // Transform, then the names parsed from the address (a record-built sticker keeps its names).
    engine::Task<void> Serialize() override;

    // The base's collaborators and the asset service (optional: without it nothing loads).
    void Inject(engine::Resolver& resolver) override;
    void SetAssets(IContentAssets* assets) { _assets = assets; }

protected:
    // The base update, then after the end of the next frame the distance scale (unclamped).
    engine::Task<void> UpdateBoundsAsync() override;

private:
    void WriteNamesIntoRecord(const std::string& address);
    engine::Task<void> LoadSpriteAsync(std::string address, std::uint64_t request);

    std::string _stickerAddress;
    IContentAssets* _assets = nullptr;
    std::uint64_t _spriteRequest = 0;
};

}  // namespace trelk
