#pragma once
// One item of the trending panel's list: it shows its record's small animated preview, with a
// loading icon until the preview's first frame is decoded (a preview that never decodes keeps
// its icon), and its button places the record's full-size animation in AR. Made from the list
// item template by GifPlacementView, which owns the list; the preview's player is named after
// the item, so that clearing the list stops exactly these players. Main thread.

#include "engine/base/Connection.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "platform/gif/GiphyTypes.h"
#include "platform/gif/IGifPlayers.h"

namespace engine {
class Button;
class GameObject;
class RawImage;
}  // namespace engine

namespace trelk {

class GifImageDisplayHandler;

class GiphyListItemLoader final : public engine::Component {
public:
    // Template data.
    // NOLINTBEGIN(readability-identifier-naming): the documents' names
    engine::Handle<engine::RawImage> gifImage;
    engine::Handle<engine::GameObject> loadingIcon;
    engine::Handle<engine::Button> button;
    // NOLINTEND(readability-identifier-naming)

    // The record the item shows; valid once LoadGif was called.
    // NOLINTNEXTLINE(readability-identifier-naming): the documents' name
    platform::GiphyData GiphyData;

    // Remembers the record, shows the loading icon, hides the image and plays the record's
    // preview into it under the item's name. `sizer` (may be null) sizes the image to the
    // preview's first frame.
    void LoadGif(const platform::GiphyData& data, platform::IGifPlayers& players,
                 const GifImageDisplayHandler* sizer);
    // The preview's first frame has been shown.
    [[nodiscard]] bool IsPreviewShown() const { return _shown; }

private:
    void OnFirstFrame(int width, int height);

    const GifImageDisplayHandler* _sizer = nullptr;
    engine::Connection _firstFrame;
    bool _shown = false;
};

// Sizes a GIF's image to the GIF's aspect ratio within a box (the list cell), as the panel's
// image display helper does. Keeps the image's centre.
class GifImageDisplayHandler {
public:
    // Pixels of the canvas.
    float MaxWidth = 200.0f;
    float MaxHeight = 200.0f;

    void Fit(engine::RawImage& image, int width, int height) const;
};

}  // namespace trelk
