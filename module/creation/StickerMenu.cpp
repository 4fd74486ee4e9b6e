/*
 * Drives the sticker list from a theme choice to visible cells. A show of the enclosing view or a
 * click on a tab ends in SwitchTheme, which gives back the old theme's atlases, marks the new tab
 * and starts BuildList. That coroutine loads the atlases in turn, fills the data vector and
 * reloads the list, which gets its counts, heights and cells from this object. isLoadingContent
 * spans the time from the switch to the end of the load and blocks further switches. The elements,
 * cell factories and asset cache must be in place before a show, or no cells appear.
 */
#include "module/creation/StickerMenu.h"

#include "engine/assets/AssetCache.h"
#include "engine/assets/Assets.h"
#include "engine/async/Awaitables.h"
#include "engine/async/Forget.h"
#include "engine/di/Resolver.h"
#include "engine/di/SignalBus.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/LocalizationTable.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiTweens.h"
#include "engine/ui/View.h"
#include "module/creation/StickerCellHeaderView.h"
#include "module/creation/StickerRowView.h"
#include "module/creation/StickerThemeButton.h"

namespace trelk {

void StickerMenu::SetElements(const StickerMenuElements& elements) {
    scroller = elements.Scroller;
    defaultThemeButton = elements.DefaultThemeButton;
    loadingPanel = elements.LoadingPanel;
    contentPanel = elements.ContentPanel;
    tabLine = elements.TabLine;
    activeStickerThemeButton = defaultThemeButton;
    if (engine::RecyclingListView* list = scroller.Get()) {
        list->SetDelegate(this);
    }
    // The enclosing view (this object's or an ancestor's).
    _onShowStarted.Release();
    _onHideFinished.Release();
    // Climbs from this object towards the root and stops at the nearest View. Both connections
    // were released above, so a repeated call that finds no view leaves nothing subscribed to the
    // earlier one.
    for (engine::Transform* t = &GetTransform(); t != nullptr; t = t->Parent()) {
        if (engine::Handle<engine::View> view = t->GetGameObject().GetComponent<engine::View>()) {
            _onShowStarted = view->onShowStarted.Subscribe([this] { OnViewShowStarted(); });
            _onHideFinished = view->onHideFinished.Subscribe([this] { OnViewHideFinished(); });
            break;
        }
    }
}

void StickerMenu::SetCellFactories(engine::RecyclingListView::CellFactory header,
                                   engine::RecyclingListView::CellFactory row) {
    _headerFactory = std::move(header);
    _rowFactory = std::move(row);
}

void StickerMenu::Inject(engine::Resolver& resolver) {
    // Each of these may be null, and the code using them checks: without a cache the list stays
    // empty, without a table the headers show the raw term, and without a bus a tap only closes
    // the menu.
    _cache = resolver.TryResolve<engine::AssetCache>();
    _localization = resolver.TryResolve<engine::LocalizationTable>();
    _signalBus = resolver.TryResolve<engine::SignalBus>();
}

void StickerMenu::OnDestroy() {
    // Both callbacks capture this, so they must not outlive the component.
    _onShowStarted.Release();
    _onHideFinished.Release();
}

StickerThemeButton* StickerMenu::ActiveStickerThemeButton() const {
    return activeStickerThemeButton.Get();
}

void StickerMenu::OnViewShowStarted() {
    SwitchTheme(defaultThemeButton.Get());
}

void StickerMenu::OnViewHideFinished() {
    // The unload reads the active button, so the button is cleared only afterwards. Once it is
    // cleared, the next SwitchTheme has no outgoing theme to unload a second time.
    UnloadActiveTheme();
    activeStickerThemeButton = nullptr;
}

void StickerMenu::UnloadActiveTheme() {
    StickerThemeButton* active = activeStickerThemeButton.Get();
    if (active == nullptr || _cache == nullptr) {
        return;
    }
    for (const std::string& atlas : active->StickerIconsAtlasAssetRefs()) {
        _cache->Unload(atlas);
    }
}

void StickerMenu::SwitchTheme(StickerThemeButton* button) {
    // A second load started during the first would have two coroutines filling the same data
    // vector.
    if (button == nullptr || isLoadingContent) {
        return;
    }
    engine::TweenManager* tweens = engine::TweenManager::Current();
    // The outgoing theme is dealt with before the handle is overwritten, since UnloadActiveTheme
    // reads it. Reopening the shown theme takes the same path, unloading its atlases and loading
    // them again.
    if (StickerThemeButton* active = activeStickerThemeButton.Get()) {
        UnloadActiveTheme();
        if (engine::UiImage* icon = active->IconImage(); icon != nullptr && tweens != nullptr) {
            engine::TweenColor(*tweens, *icon, normalTabColor, TabTweenDuration);
        }
    }
    activeStickerThemeButton = button;
    if (engine::UiImage* icon = button->IconImage(); icon != nullptr && tweens != nullptr) {
        engine::TweenColor(*tweens, *icon, selectedTabColor, TabTweenDuration);
    }
    // Set here as well, so a second tap in the same frame is ignored whatever the task does.
    isLoadingContent = true;
    // The references are passed by value, so the coroutine owns its copy and does not need the
    // button to live through the load.
    engine::Forget(BuildList(button->StickerIconsAtlasAssetRefs()), "StickerMenu");
    engine::RectTransform* line = tabLine.Get();
    if (line != nullptr && tweens != nullptr) {
        // Only x is replaced, so the line slides sideways at its own height: a line at (100, 40,
        // 0) and a tab at x = 320 give the target (320, 40, 0).
        engine::Vector3 target = line->GetTransform().Position();
        target.x = button->GetTransform().Position().x;
        engine::TweenPosition(*tweens, line->GetTransform(), target, TabTweenDuration);
    }
}

void StickerMenu::FadePanels(bool loading) {
    engine::TweenManager* tweens = engine::TweenManager::Current();
    if (tweens == nullptr) {
        return;
    }
    // The panels move in opposite directions: loading takes the loading panel to alpha 1 and the
    // content to 0 over half a second, and the end of loading does the reverse.
    if (engine::CanvasGroup* panel = loadingPanel.Get()) {
        engine::TweenAlpha(*tweens, *panel, loading ? FadeInAlphaValue : FadeOutAlphaValue,
                           FadePanelDuration);
    }
    if (engine::CanvasGroup* panel = contentPanel.Get()) {
        engine::TweenAlpha(*tweens, *panel, loading ? FadeOutAlphaValue : FadeInAlphaValue,
                           FadePanelDuration);
    }
}

engine::Task<void> StickerMenu::BuildList(std::vector<std::string> iconAtlases) {
    // Tells after each wait whether the component still exists. If it does not, the coroutine ends
    // before touching a member.
    const engine::Handle<StickerMenu> self(this);
    co_await engine::SwitchToMainThread();
    if (!self) {
        co_return;
    }
    ++_themeLoads;
    isLoadingContent = true;
    FadePanels(true);
    // Emptied and reloaded before the first atlas is awaited, so the list drops the cells of the
    // old theme, whose atlases SwitchTheme has already given back.
    data.clear();
    if (engine::RecyclingListView* list = scroller.Get()) {
        list->ReloadData(0.0f);
    }
    const auto localize = [this](const std::string& term) {
        return _localization != nullptr ? _localization->Get(term) : term;
    };
    // One atlas at a time, so the categories keep the order of the references however long each
    // load takes. Two atlases with 5 and 3 sprites give a header, rows of 4 and 1, a header and a
    // row of 3: five cells in all.
    for (const std::string& reference : iconAtlases) {
        if (_cache == nullptr) {
            break;
        }
        auto load = _cache->GetOrLoad<engine::SpriteSheet>(reference);
        co_await load;
        if (!self) {
            co_return;
        }
        const std::shared_ptr<engine::SpriteSheet> atlas = load.Succeeded() ? load.Result() : nullptr;
        if (!atlas) {
            continue;  // a missing atlas adds neither a header nor rows
        }
        std::vector<std::shared_ptr<BaseCellData>> cells = BuildStickerCells(*atlas, localize);
        data.insert(data.end(), cells.begin(), cells.end());
    }
    // The list is told once, after the last atlas, instead of growing with each one.
    if (engine::RecyclingListView* list = scroller.Get()) {
        list->ReloadData(0.0f);
    }
    FadePanels(false);
    // Cleared last, so a tab click is accepted again only when the data is complete. The panels
    // may still be fading then.
    isLoadingContent = false;
}

int StickerMenu::GetNumberOfCells(engine::RecyclingListView& /*list*/) {
    return static_cast<int>(data.size());
}

float StickerMenu::GetCellViewSize(engine::RecyclingListView& /*list*/, int dataIndex) {
    // An index outside the data gets the row height instead of reading past the vector. With the
    // default sizes, a header and two rows add up to 150 + 350 + 350 = 850.
    const bool header = dataIndex >= 0 && dataIndex < static_cast<int>(data.size()) &&
                        dynamic_cast<const HeaderCellData*>(data[static_cast<size_t>(dataIndex)].get()) != nullptr;
    return header ? headerCellHeight : stickerCellHeight;
}

engine::ListCellView* StickerMenu::GetCellView(engine::RecyclingListView& list, int dataIndex) {
    if (dataIndex < 0 || dataIndex >= static_cast<int>(data.size())) {
        return nullptr;
    }
    const std::shared_ptr<BaseCellData>& cell = data[static_cast<size_t>(dataIndex)];
    if (std::dynamic_pointer_cast<HeaderCellData>(cell) != nullptr) {
        if (!_headerFactory) {
            return nullptr;
        }
        // Headers and rows are requested under different identifiers, each with its own factory,
        // and the cast below fills the view only if it has the expected type.
        engine::Handle<engine::ListCellView> view = list.GetCellView(HeaderCellIdentifier, _headerFactory);
        auto* header = dynamic_cast<StickerCellHeaderView*>(view.Get());
        if (header != nullptr) {
            header->SetData(cell);
        }
        return view.Get();
    }
    if (!_rowFactory) {
        return nullptr;
    }
    engine::Handle<engine::ListCellView> view = list.GetCellView(RowCellIdentifier, _rowFactory);
    if (auto* row = dynamic_cast<StickerRowView*>(view.Get())) {
        // Handed over on each fill, so cells made before the bus was injected get it too.
        row->SetSignalBus(_signalBus);
        row->SetData(cell);
    }
    return view.Get();
}

}  // namespace trelk
