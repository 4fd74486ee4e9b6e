/*
 * Plays a list item's preview and swaps the loading icon for the image when the first frame
 * arrives. LoadGif resets the item and subscribes to the player; OnFirstFrame then sizes the image
 * through the optional sizer and reveals it.
 */
#include "module/creation/GiphyListItemLoader.h"

#include "engine/base/math.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace trelk {

void GiphyListItemLoader::LoadGif(const platform::GiphyData& data, platform::IGifPlayers& players,
                                  const GifImageDisplayHandler* sizer) {
    GiphyData = data;
    _sizer = sizer;
    _shown = false;
    if (engine::GameObject* icon = loadingIcon.Get()) {
        icon->SetActive(true);
    }
    engine::RawImage* image = gifImage.Get();
    // With no image to play into, no player is started and the icon stays on.
    if (image == nullptr) {
        return;
    }
    image->SetEnabled(false);
    platform::IGifPlayer& player =
        players.Play(GiphyData.Images.fixed_width_small.Url, *image, GetGameObject().Name(),
                     platform::GifDecodeSettings{.FrameLimit = -1, .MemoryOptimised = true});
    // The callback captures this, so its connection is kept as a member of the item.
    _firstFrame = player.FirstFrameDecoded().Subscribe(
        [this](int width, int height) { OnFirstFrame(width, height); });
}

void GiphyListItemLoader::OnFirstFrame(int width, int height) {
    _shown = true;
    engine::RawImage* image = gifImage.Get();
    // Sized while still disabled, so the image never appears in its old proportions.
    if (image != nullptr && _sizer != nullptr) {
        _sizer->Fit(*image, width, height);
    }
    if (engine::GameObject* icon = loadingIcon.Get()) {
        icon->SetActive(false);
    }
    if (image != nullptr) {
        image->SetEnabled(true);
    }
}

void GifImageDisplayHandler::Fit(engine::RawImage& image, int width, int height) const {
    // Also keeps the divisions below from dividing by zero.
    if (width <= 0 || height <= 0) {
        return;
    }
    engine::Handle<engine::RectTransform> rect = image.GetComponent<engine::RectTransform>();
    if (!rect) {
        return;
    }
    // The smaller ratio makes both sides fit: 100 by 50 in a 200 by 200 box gives min(2, 4) = 2,
    // hence 200 by 100. Small GIFs are enlarged too.
    const float scale =
        std::min(MaxWidth / static_cast<float>(width), MaxHeight / static_cast<float>(height));
    rect->SetSizeDelta(
        engine::Vector2(static_cast<float>(width) * scale, static_cast<float>(height) * scale));
}

}  // namespace trelk
