#pragma once
// The creation view that browses the trending animated stickers in a slide-up panel and places
// one of them into the AR scene. While the view shows, the focal target is active and the
// manipulation toolkit's gaze pointer is off. Opening the panel slides it up (0.5 s) and moves
// the focal target's screen point up to three quarters of the screen, then builds the list from
// the trending answer (one item per record, in order, each playing its preview under its own
// name); closing slides it down, then clears every item's player and destroys the list. A list
// item's click places the sticker template where the focal target points and plays the record's
// full-size animation on it. A placed GIF is its own anchored object: it is not trelk content
// and is never published.
//
// A view component of the creation scene. Owns the list items (children of
// giphyListContentRoot); the players belong to the items' images. The focal target and the
// content placement are optional (a scene without them shows the panel only). Main thread.

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Handle.h"
#include "module/creation/GiphyListItemLoader.h"
#include "module/ui/BaseUIView.h"
#include "module/ui/ViewGraphInitializer.h"
#include "platform/gif/GiphyTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class AssetCache;
class Button;
class GameObject;
class RectTransform;
class Tween;
class TweenManager;
}  // namespace engine
namespace platform {
class IGifPlayers;
class IGiphyClient;
}  // namespace platform

namespace trelk {

class ARContentPlacement;
class ARFocalTarget;

class GifPlacementView final : public BaseUIView, public engine::IInjectable {
public:
    static constexpr float SlideDuration = 0.5f;
    static constexpr const char* NoResultsLog = "No results found for Trending Stickers";

    GifPlacementView();
    ~GifPlacementView() override;

    void Inject(engine::Resolver& resolver) override;

    // Scene data.
    // NOLINTBEGIN(readability-identifier-naming): the documents' names
    engine::Handle<engine::RectTransform> gifsDisplayPanel;
    engine::Handle<engine::GameObject> gifsDisplayContainer;
    GifImageDisplayHandler imageDisplayHandler;
    engine::Handle<engine::GameObject> giphyListContentRoot;
    AssetReference giphyListItemTemplate{"GiphyListItem"};
    AssetReference giphyStickerObjectAssetRef{"GifSticker"};
    // NOLINTEND(readability-identifier-naming)
    void SetButtons(engine::Button* showGifs, engine::Button* hideGifsPanel);

    void OpenPanel();
    void ClosePanel();

    // The items of the list now, in order.
    [[nodiscard]] const std::vector<engine::Handle<GiphyListItemLoader>>& ListItems() const {
        return listItems;
    }
    // A trending answer is awaited or its items are being made.
    [[nodiscard]] bool IsLoadingList() const { return _loading; }
    // GIFs placed in AR by this view so far.
    [[nodiscard]] int PlacedCount() const { return _placed; }

private:
    void OnShowStarted();
    void OnHideStarted();
    void Slide(float toY, bool opening);
    void ClearList();
    engine::Task<void> LoadTrendingStickers();
    engine::Task<void> CreateListItem(platform::GiphyData record, int generation);
    engine::Task<void> PlaceGif(platform::GiphyData record);

    platform::IGifPlayers* _players = nullptr;
    platform::IGiphyClient* _giphy = nullptr;
    engine::AssetCache* _cache = nullptr;
    ARFocalTarget* _focalTarget = nullptr;
    ARContentPlacement* _placement = nullptr;
    engine::Handle<engine::Button> showGifsButton;       // NOLINT(readability-identifier-naming)
    engine::Handle<engine::Button> hideGifsPanelButton;  // NOLINT(readability-identifier-naming)
    std::vector<engine::Handle<GiphyListItemLoader>>
        listItems;  // NOLINT(readability-identifier-naming)
    std::vector<engine::Connection> _itemClicks;
    engine::Connection _showListener;
    engine::Connection _hideListener;
    engine::Connection _showClick;
    engine::Connection _hideClick;
    std::shared_ptr<engine::Tween> _slide;
    // Raised by every clear, so that a load overtaken by another stops making items.
    int _generation = 0;
    bool _loading = false;
    int _placed = 0;
};

}  // namespace trelk
