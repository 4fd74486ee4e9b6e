/*
 * Drives a sliding panel of animated stickers, from opening it to placing a chosen one. OpenPanel
 * and ClosePanel both go through Slide, whose completion callback either loads the list or hides
 * the panel and clears it. LoadTrendingStickers fetches the records and awaits CreateListItem for
 * each; an item's click runs PlaceGif. The coroutines that build the list compare their generation
 * number with _generation after each wait, so a cleared list gets no late items.
 */
#include "module/creation/GifPlacementView.h"

#include "engine/assets/AssetCache.h"
#include "engine/async/Forget.h"
#include "engine/base/Screen.h"
#include "engine/base/log.h"
#include "engine/di/Resolver.h"
#include "engine/input/ManipulationPointers.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "module/ar/ARContentPlacement.h"
#include "module/ar/ARFocalTarget.h"
#include "platform/gif/IGifPlayer.h"
#include "platform/gif/IGifPlayers.h"
#include "platform/gif/IGiphyClient.h"

#include <exception>
#include <optional>

namespace trelk {

namespace {

const engine::Logger GifPlacementViewLog("GifPlacementView");

}  // namespace

GifPlacementView::GifPlacementView() {
    _showListener = View().onShowStarted.Subscribe([this] { OnShowStarted(); });
    _hideListener = View().onHideStarted.Subscribe([this] { OnHideStarted(); });
}

// A slide still running is stopped here, as its callbacks were made for this view.
GifPlacementView::~GifPlacementView() {
    if (_slide) {
        _slide->Kill();
    }
}

// The list code dereferences the first three without a null check, so Inject must have run before
// the panel is opened. The last two are tested at each use.
void GifPlacementView::Inject(engine::Resolver& resolver) {
    _players = &resolver.Resolve<platform::IGifPlayers>();
    _giphy = &resolver.Resolve<platform::IGiphyClient>();
    _cache = &resolver.Resolve<engine::AssetCache>();
    _focalTarget = resolver.TryResolve<ARFocalTarget>();
    _placement = resolver.TryResolve<ARContentPlacement>();
}

void GifPlacementView::SetButtons(engine::Button* showGifs, engine::Button* hideGifsPanel) {
    showGifsButton = engine::Handle<engine::Button>(showGifs);
    hideGifsPanelButton = engine::Handle<engine::Button>(hideGifsPanel);
    // For a null button an empty connection is assigned, which replaces the subscription to an
    // earlier button.
    _showClick = showGifs != nullptr ? showGifs->onClick.Subscribe([this] { OpenPanel(); })
                                     : engine::Connection();
    _hideClick = hideGifsPanel != nullptr
                     ? hideGifsPanel->onClick.Subscribe([this] { ClosePanel(); })
                     : engine::Connection();
}

void GifPlacementView::OnShowStarted() {
    if (_focalTarget != nullptr) {
        _focalTarget->GetGameObject().SetActive(true);
    }
    if (engine::RectTransform* panel = gifsDisplayPanel.Get()) {
        // Parks the panel one panel height down, hidden: a height of 600 gives y = -600, from
        // where the opening slide runs to 0.
        panel->SetAnchoredPosition(engine::Vector2(panel->AnchoredPosition().x, -panel->Size().y));
        panel->GetGameObject().SetActive(false);
    }
    // This setting is static and so not tied to this view; OnHideStarted has to put the default
    // back.
    engine::ManipulationPointers::SetGazePointerBehavior(engine::PointerBehavior::AlwaysOff);
}

void GifPlacementView::OnHideStarted() {
    engine::ManipulationPointers::SetGazePointerBehavior(engine::PointerBehavior::Default);
}

// Moves the panel from wherever it is now to toY, so reversing halfway continues from the current
// height instead of jumping.
void GifPlacementView::Slide(float toY, bool opening) {
    engine::RectTransform* panel = gifsDisplayPanel.Get();
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (panel == nullptr || tweens == nullptr) {
        return;
    }
    // Two live tweens would both write the panel's y, so the earlier one is killed first.
    if (_slide) {
        _slide->Kill();
    }
    const engine::Handle<engine::RectTransform> target(panel);
    const engine::Handle<GifPlacementView> self(this);
    auto slide = tweens->To<float>(
        [target] { return target ? target->AnchoredPosition().y : 0.0f; },
        [target](float y) {
            if (target) {
                target->SetAnchoredPosition(engine::Vector2(target->AnchoredPosition().x, y));
            }
        },
        toY, SlideDuration);
    // Ties the tween to both objects: the condition turns false as soon as the panel or the view
    // is gone.
    slide->SetLink([target, self] { return static_cast<bool>(target) && static_cast<bool>(self); });
    if (opening) {
        // The panel was parked inactive, so it is activated when the slide begins. The list is
        // requested only once the slide has finished.
        slide->OnStart([target] {
            if (target) {
                target->GetGameObject().SetActive(true);
            }
        });
        slide->OnComplete([self] {
            if (self) {
                engine::Forget(self->LoadTrendingStickers(), "GifPlacementView");
            }
        });
    } else {
        // The panel is hidden and its list destroyed after the slide, so the items stay visible on
        // the way down.
        slide->OnComplete([self, target] {
            if (target) {
                target->GetGameObject().SetActive(false);
            }
            if (self) {
                self->ClearList();
            }
        });
    }
    _slide = slide;
}

void GifPlacementView::OpenPanel() {
    Slide(0.0f, true);
    if (_focalTarget != nullptr) {
        // On a 1080 by 1920 screen the target point is (540, 1440), with the finding distance as
        // its z.
        _focalTarget->UpdateScreenTargetPosition(
            engine::Vector3(0.5f * static_cast<float>(engine::Screen::Width()),
                            0.75f * static_cast<float>(engine::Screen::Height()),
                            _focalTarget->FindingStateDist()),
            SlideDuration);
    }
}

void GifPlacementView::ClosePanel() {
    if (engine::RectTransform* panel = gifsDisplayPanel.Get()) {
        // The same y that OnShowStarted parks the panel at.
        Slide(-panel->Size().y, false);
    }
    if (_focalTarget != nullptr) {
        _focalTarget->UpdateScreenTargetPosition(_focalTarget->ScreenCenter(), SlideDuration);
    }
}

void GifPlacementView::ClearList() {
    // Raised before anything is destroyed, so a load waiting at this moment finds its number
    // outdated when it resumes.
    ++_generation;
    _itemClicks.clear();
    if (engine::GameObject* root = giphyListContentRoot.Get()) {
        engine::Transform& parent = root->GetTransform();
        // Counts down because destroying a child shifts the indices of those after it.
        for (int i = parent.ChildCount() - 1; i >= 0; --i) {
            engine::GameObject& child = parent.GetChild(i)->GetGameObject();
            if (_players != nullptr) {
                // The player is cleared by the item's name, so this has to come before the item is
                // destroyed.
                _players->Clear(child.Name());
            }
            engine::Object::DestroyImmediate(engine::Handle<engine::GameObject>(&child));
        }
    }
    listItems.clear();
}

engine::Task<void> GifPlacementView::LoadTrendingStickers() {
    const engine::Handle<GifPlacementView> self(this);
    ClearList();
    // Read after ClearList, which raises the number itself. If this load gets 5 and a later clear
    // makes it 6, the load sees the difference after its next wait and returns.
    const int generation = _generation;
    _loading = true;
    const std::optional<platform::GiphyResponse> answer = co_await _giphy->GetTrendingStickers();
    if (!self || generation != _generation) {
        co_return;
    }
    // No answer and an answer without records end the same way, with an empty list.
    if (!answer || answer->Data.empty()) {
        GifPlacementViewLog.Info("{}", NoResultsLog);
        _loading = false;
        co_return;
    }
    GifPlacementViewLog.Info("Giphy Trending Stickers results count: {}", answer->Data.size());
    for (const platform::GiphyData& record : answer->Data) {
        // Waiting for each item before starting the next keeps the list in the order of the
        // answer.
        co_await CreateListItem(record, generation);
        if (!self || generation != _generation) {
            co_return;
        }
    }
    _loading = false;
}

engine::Task<void> GifPlacementView::CreateListItem(platform::GiphyData record, int generation) {
    const engine::Handle<GifPlacementView> self(this);
    engine::GameObject* root = giphyListContentRoot.Get();
    if (root == nullptr) {
        co_return;
    }
    const engine::AssetOperation<engine::Handle<engine::GameObject>> made = _cache->Instantiate(
        giphyListItemTemplate.Key, engine::InstantiateParameters::Under(root->GetTransform()));
    co_await made;
    engine::GameObject* item = made.Result().Get();
    if (!self || generation != _generation) {
        // The list was cleared meanwhile: the item it asked for has no place.
        if (item != nullptr) {
            engine::Object::DestroyImmediate(engine::Handle<engine::GameObject>(item));
        }
        co_return;
    }
    if (item == nullptr) {
        GifPlacementViewLog.Error("Could not create the list item {}: {}",
                                  giphyListItemTemplate.Key, made.Error());
        co_return;
    }
    // ClearList passes this name to the players, so renaming an item later would break the match.
    item->SetName("Item - " + record.Id);
    engine::Handle<GiphyListItemLoader> loader = item->GetComponent<GiphyListItemLoader>();
    // The template may come without a loader, in which case one is added; the button test below
    // covers a loader with no button set.
    if (!loader) {
        loader = item->AddComponent<GiphyListItemLoader>();
    }
    listItems.push_back(loader);
    if (engine::Button* button = loader->button.Get()) {
        // The record is captured by copy because the answer it came from is gone by the time of a
        // click. The connection is kept in _itemClicks, which ClearList empties before it destroys
        // the buttons.
        _itemClicks.push_back(button->onClick.Subscribe(
            [this, record] { engine::Forget(PlaceGif(record), "GifPlacementView"); }));
    }
    loader->LoadGif(record, *_players, &imageDisplayHandler);
}

// Takes the record by value so that it outlives the click's callback, which ClearList may drop
// while the placement is still waiting.
engine::Task<void> GifPlacementView::PlaceGif(platform::GiphyData record) {
    if (_placement == nullptr) {
        GifPlacementViewLog.Warning("Cannot place the GIF {}: the scene has no content placement",
                                    record.Id);
        co_return;
    }
    const engine::Handle<GifPlacementView> self(this);
    engine::Handle<engine::GameObject> placed;
    try {
        placed = co_await _placement->PlaceContent(giphyStickerObjectAssetRef);
    } catch (const std::exception& error) {
        GifPlacementViewLog.Error("Could not place the GIF {}: {}", record.Id, error.what());
        co_return;
    }
    if (!placed) {
        co_return;
    }
    // The view may have gone during the wait, but the placed object exists on its own, so the GIF
    // is still looked up and started without the view; only the count is skipped.
    if (self) {
        ++_placed;
    }
    engine::Handle<platform::IGifPlayer> player =
        placed->GetComponentInChildren<platform::IGifPlayer>(true);
    if (!player) {
        GifPlacementViewLog.Error("The GIF sticker {} has no GIF player",
                                  giphyStickerObjectAssetRef.Key);
        co_return;
    }
    player->LoadUrl(record.Images.fixed_width.Url);
}

}  // namespace trelk
