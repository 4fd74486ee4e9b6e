#pragma once
// The sticker menu: theme tabs over a recycling list of the shown theme's stickers, a header per
// category and rows of four icons. Opening a theme loads its icon atlases (the list cross-fades
// from a loading panel); a theme switch while one loads is ignored. Each show of the enclosing
// view opens the default theme afresh; each hide gives the shown theme's icon atlases back. Only
// the shown theme's icon atlases stay loaded. The list's data delegate. A scene component inside
// the sticker menu view; tweens on TweenManager::Current(); main thread.

#include "engine/async/Task.h"
#include "engine/base/Connection.h"
#include "engine/base/math.h"
#include "engine/di/IInjectable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/RecyclingListView.h"
#include "module/creation/StickerCellData.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class AssetCache;
class CanvasGroup;
class LocalizationTable;
class RectTransform;
class SignalBus;
}  // namespace engine

namespace trelk {

class StickerThemeButton;

struct StickerMenuElements {
    engine::RecyclingListView* Scroller = nullptr;
    StickerThemeButton* DefaultThemeButton = nullptr;
    engine::CanvasGroup* LoadingPanel = nullptr;
    engine::CanvasGroup* ContentPanel = nullptr;
    engine::RectTransform* TabLine = nullptr;
};

class StickerMenu final : public engine::Component,
                          public engine::IInjectable,
                          public engine::IListViewDelegate {
public:
    static constexpr float FadeInAlphaValue = 1.0f;
    static constexpr float FadeOutAlphaValue = 0.0f;
    static constexpr float FadePanelDuration = 0.5f;
    static constexpr float TabTweenDuration = 0.25f;
    static constexpr const char* HeaderCellIdentifier = "Header";
    static constexpr const char* RowCellIdentifier = "Row";

    float headerCellHeight = 150.0f;  // NOLINT(readability-identifier-naming)
    float stickerCellHeight = 350.0f;  // NOLINT(readability-identifier-naming)
    engine::Color normalTabColor{1.0f, 1.0f, 1.0f, 0.5f};  // NOLINT(readability-identifier-naming)
    engine::Color selectedTabColor{1.0f, 1.0f, 1.0f, 1.0f};  // NOLINT(readability-identifier-naming)

    // Also makes the default theme the active one and the menu the list's delegate.
    void SetElements(const StickerMenuElements& elements);
    // The list's cells: a header view and a row view (four sticker cells) under `content`.
    void SetCellFactories(engine::RecyclingListView::CellFactory header,
                          engine::RecyclingListView::CellFactory row);
    void Inject(engine::Resolver& resolver) override;

    // Opens a theme; ignored for null and while a theme is loading.
    void SwitchTheme(StickerThemeButton* button);

    [[nodiscard]] bool IsLoadingContent() const { return isLoadingContent; }
    [[nodiscard]] StickerThemeButton* ActiveStickerThemeButton() const;
    [[nodiscard]] const std::vector<std::shared_ptr<BaseCellData>>& Data() const { return data; }
    // Theme loads started, for tests of the double tap.
    [[nodiscard]] int ThemeLoadCount() const { return _themeLoads; }

    int GetNumberOfCells(engine::RecyclingListView& list) override;
    float GetCellViewSize(engine::RecyclingListView& list, int dataIndex) override;
    engine::ListCellView* GetCellView(engine::RecyclingListView& list, int dataIndex) override;

protected:
    void OnDestroy() override;

private:
    engine::Task<void> BuildList(std::vector<std::string> iconAtlases);
    void FadePanels(bool loading);
    void UnloadActiveTheme();
    void OnViewShowStarted();
    void OnViewHideFinished();

    engine::Handle<engine::RecyclingListView> scroller;   // NOLINT(readability-identifier-naming)
    engine::Handle<StickerThemeButton> defaultThemeButton;  // NOLINT(readability-identifier-naming)
    engine::Handle<engine::CanvasGroup> loadingPanel;     // NOLINT(readability-identifier-naming)
    engine::Handle<engine::CanvasGroup> contentPanel;     // NOLINT(readability-identifier-naming)
    engine::Handle<engine::RectTransform> tabLine;        // NOLINT(readability-identifier-naming)
    engine::Handle<StickerThemeButton> activeStickerThemeButton;  // NOLINT(readability-identifier-naming)
    std::vector<std::shared_ptr<BaseCellData>> data;      // NOLINT(readability-identifier-naming)
    bool isLoadingContent = false;                        // NOLINT(readability-identifier-naming)
    engine::RecyclingListView::CellFactory _headerFactory;
    engine::RecyclingListView::CellFactory _rowFactory;
    engine::AssetCache* _cache = nullptr;
    const engine::LocalizationTable* _localization = nullptr;
    engine::SignalBus* _signalBus = nullptr;
    int _themeLoads = 0;
    engine::Connection _onShowStarted;
    engine::Connection _onHideFinished;
};

}  // namespace trelk
