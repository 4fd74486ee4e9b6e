#pragma once
// Content objects whose drawing order the layering service sets: sprite stickers, photos and
// texts. Template objects do not implement it.

#include <cstdint>

namespace trelk {

class ITrelkStickerSortingOrder {
public:
    virtual ~ITrelkStickerSortingOrder() = default;
    // The renderer's order within its sorting layer (higher draws on top); the collider's depth
    // follows it.
    virtual void UpdateSortingOrder(std::int32_t orderInLayer) = 0;
};

}  // namespace trelk
