/*
 * Builds the creation screen in code rather than from a stored layout. Small helpers make anchored
 * areas, images, labels and buttons, and one function per view assembles its objects under the
 * canvas root and passes pointers to the view component, which holds the behaviour. The views end
 * up hidden. Build runs these functions in a fixed order: the drag proxy comes first so it lies
 * behind the rest, and the tool bar buttons that open views are linked last, by path lookup,
 * because their targets are created after the bar.
 */
#include "module/creation/CreationSceneObjects.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/PagedScroller.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "engine/ui/View.h"
#include "module/core/TrelkConstants.h"
#include "module/creation/CreationScanningView.h"
#include "module/creation/CreationToolsView.h"
#include "module/creation/DraggableToTrashCan.h"
#include "module/creation/FirstTimeScanningView.h"
#include "module/creation/ImportUserImageButton.h"
#include "module/creation/TrashCan.h"
#include "module/creation/ColorSelector.h"
#include "module/creation/ColorSelectorItem.h"
#include "module/creation/FontSelectionButton.h"
#include "module/creation/InvalidTextInputPopup.h"
#include "module/creation/StickerCellHeaderView.h"
#include "module/creation/StickerRowView.h"
#include "module/creation/StickerMenu.h"
#include "module/creation/StickerThemeButton.h"
#include "module/creation/DynamicTemplateButtonsLoader.h"
#include "module/creation/TemplateFreePlacementView.h"
#include "module/creation/TextToolInputView.h"
#include "module/creation/ViewButton.h"
#include "module/creation/ViewGraphEventButton.h"

#include <iterator>
#include <vector>
#include <string>

namespace trelk::CreationObjects {

namespace {

using engine::Vector2;

// A child of `parent` covering the part of it between the two anchors (fractions of its size).
engine::GameObject& Area(engine::GameObject& parent, const std::string& name, Vector2 min,
                         Vector2 max) {
    return engine::CreateUiArea(name, parent, min, max);
}

// Anchors 0 to 1 on both axes, so the child follows the parent through later size changes.
engine::GameObject& Full(engine::GameObject& parent, const std::string& name) {
    return Area(parent, name, {0.0f, 0.0f}, {1.0f, 1.0f});
}

// Takes touches only when `touchable`: pictures and labels let them through to the scene.
engine::UiImage& Image(engine::GameObject& object, engine::Color color, bool touchable = false) {
    // Adds a new image component on every call, so call it once per object.
    engine::UiImage& image = *object.AddComponent<engine::UiImage>();
    image.SetColor(color);
    image.SetRaycastTarget(touchable);
    return image;
}

// The text sits on a child of its own, named after the parent ("NextButton" gives
// "NextButtonLabel"), which leaves the parent free to carry an image. With its raycast off, a tap
// on the words reaches the button beneath. A second call on the same parent would add a second
// child with the same name.
engine::Text& Label(engine::GameObject& parent, const std::string& text) {
    engine::Text& label = *Full(parent, parent.Name() + "Label").AddComponent<engine::Text>();
    label.SetText(text);
    label.SetRaycastTarget(false);
    return label;
}

// A button with an image and a label, sending a view-graph event when it has one.
engine::GameObject& ToolButton(engine::GameObject& bar, const std::string& name, float slot,
                               const std::string& label) {
    // A slot is a fifth of the bar, less a margin of 0.01 on both sides: slot 0 spans 0.01 to
    // 0.19, slot 3 spans 0.61 to 0.79. Slots 0 to 4 fit; a higher one would lie outside the bar.
    constexpr float Width = 0.2f;
    engine::GameObject& object =
        Area(bar, name, {slot * Width + 0.01f, 0.1f}, {(slot + 1) * Width - 0.01f, 0.9f});
    Image(object, {0.1f, 0.1f, 0.12f, 0.8f}, true);
    // The button does nothing by itself yet; the caller adds the component that decides what a tap
    // does.
    object.AddComponent<engine::Button>();
    Label(object, label);
    return object;
}

// For buttons whose effect is decided by the flow graph; those that open or close a known view use
// ViewButton instead.
void SendOnClick(engine::GameObject& button, ViewGraphEvent event) {
    button.AddComponent<ViewGraphEventButton>()->SetEvent(event);
}

// Makes two full-size panels, first-time onboarding and plain scanning, and leaves both switched
// on inside the hidden view. Choosing between them is the view's job, so a new overlay also needs
// a field in CreationScanningViewElements to be controlled.
void BuildScanningView(engine::GameObject& root) {
    engine::GameObject& object = Full(root, ScanningView);
    CreationScanningView& view = *object.AddComponent<CreationScanningView>();
    CreationScanningViewElements elements;
    engine::GameObject& firstTime = Full(object, "FirstTimeOnboardingStatePanel");
    elements.FirstTimeOnboardingStatePanel = &firstTime;
    engine::GameObject& firstInfo = Area(firstTime, "FirstInfoOverlay", {0.1f, 0.6f}, {0.9f, 0.8f});
    Label(firstInfo, "Move your phone slowly to find a surface");
    elements.FirstTimeOnboardingFirstInfoOverlay = &firstInfo;
    // Shares the rectangle of the first overlay because the two are shown in turn; on together,
    // their texts would overlap.
    engine::GameObject& secondInfo =
        Area(firstTime, "SecondInfoOverlay", {0.1f, 0.6f}, {0.9f, 0.8f});
    Label(secondInfo, "Point at the floor or a table, with some light");
    elements.FirstTimeOnboardingSecondInfoOverlay = &secondInfo;

    engine::GameObject& scanning = Full(object, "ScanningStatePanel");
    elements.ScanningStatePanel = &scanning;
    engine::GameObject& phone = Area(scanning, "ScanningPhoneImage", {0.35f, 0.35f}, {0.65f, 0.5f});
    // Left untouchable, so the picture doesn't swallow taps meant for the scene behind it.
    elements.ScanningPhoneImage = &Image(phone, {1.0f, 1.0f, 1.0f, 0.9f});
    engine::GameObject& scanningOverlay =
        Area(scanning, "ScanningOverlay", {0.1f, 0.2f}, {0.9f, 0.3f});
    Label(scanningOverlay, "Looking for a surface...");
    elements.ScanningOverlay = &scanningOverlay;
    // Same rectangle as ScanningOverlay: the tap prompt takes the place of the searching prompt
    // instead of appearing beside it.
    engine::GameObject& tapOverlay =
        Area(scanning, "TapToCreateSurfaceOverlay", {0.1f, 0.2f}, {0.9f, 0.3f});
    Label(tapOverlay, "Tap to create here");
    elements.TapToCreateSurfaceOverlay = &tapOverlay;
    view.SetElements(elements);
    object.SetActive(false);
}

void BuildFirstTimeScanningView(engine::GameObject& root) {
    engine::GameObject& object = Full(root, FirstTimeScanningView);
    // The class needs the trelk:: prefix here: inside CreationObjects the plain name
    // FirstTimeScanningView finds the string constant with the object's name, which hides the
    // class.
    trelk::FirstTimeScanningView& view = *object.AddComponent<trelk::FirstTimeScanningView>();
    // Besides dimming the screen, this touchable background keeps taps from passing to whatever
    // lies behind the pager.
    Image(object, {0.0f, 0.0f, 0.0f, 0.6f}, true);
    engine::GameObject& pager = Area(object, "Pages", {0.05f, 0.3f}, {0.95f, 0.9f});
    // Fully transparent but touchable: it gives the pager a surface to be swiped on, since the
    // page labels take no touches.
    Image(pager, {1.0f, 1.0f, 1.0f, 0.0f}, true);
    engine::PagedScroller& scroller = *pager.AddComponent<engine::PagedScroller>();
    engine::GameObject& content = scroller.Content().GetGameObject();
    Label(Full(content, "Page0"), "Create stickers that stay where you put them");
    Label(Full(content, "Page1"), "First, find a surface: a floor, a table or a wall");
    // Called once the pages are under the scroller's content; a page added later needs another
    // call.
    scroller.RefreshPages();
    engine::GameObject& next = Area(object, "NextButton", {0.3f, 0.1f}, {0.7f, 0.2f});
    Image(next, {0.2f, 0.5f, 1.0f, 1.0f}, true);
    engine::Button& button = *next.AddComponent<engine::Button>();
    // The starting text comes from the view class, so the wording is kept in one place with the
    // code that uses it.
    engine::Text& label = Label(next, trelk::FirstTimeScanningView::NextLabel);
    view.SetElements(&button, &label, &scroller);
    object.SetActive(false);
}

// The palette's colours, ten to a page.
constexpr engine::Color Palette[] = {
    {1.0f, 1.0f, 1.0f},    {0.0f, 0.0f, 0.0f},    {0.5f, 0.5f, 0.5f},    {0.9f, 0.1f, 0.1f},
    {1.0f, 0.5f, 0.0f},    {1.0f, 0.85f, 0.0f},   {0.6f, 0.85f, 0.1f},   {0.1f, 0.7f, 0.2f},
    {0.0f, 0.6f, 0.55f},   {0.1f, 0.8f, 0.9f},    {0.1f, 0.45f, 0.95f},  {0.15f, 0.2f, 0.6f},
    {0.5f, 0.2f, 0.8f},    {0.8f, 0.3f, 0.8f},    {1.0f, 0.4f, 0.7f},    {0.95f, 0.75f, 0.8f},
    {0.55f, 0.35f, 0.2f},  {0.8f, 0.65f, 0.45f},  {1.0f, 0.95f, 0.8f},   {0.75f, 0.9f, 1.0f},
    {0.7f, 1.0f, 0.75f},   {1.0f, 0.8f, 0.6f},    {0.4f, 0.0f, 0.1f},    {0.0f, 0.25f, 0.2f},
};
// Also fixes the swatch spacing: BuildTextToolView divides the page width by it, and its offsets
// of 0.01 and 0.09 assume ten columns.
constexpr int ColorsPerPage = 10;

// Builds the input view and its refusal popup. The popup goes under `popups`, not under the view,
// so hiding the view doesn't hide the popup with it.
void BuildTextInputView(engine::GameObject& root, engine::GameObject& popups) {
    engine::GameObject& object = Full(root, TextInputView);
    TextToolInputView& view = *object.AddComponent<TextToolInputView>();
    Image(object, {0.0f, 0.0f, 0.0f, 0.7f}, true);
    engine::GameObject& fieldObject = Area(object, "TextInput", {0.05f, 0.55f}, {0.95f, 0.65f});
    Image(fieldObject, {1.0f, 1.0f, 1.0f, 0.15f}, true);
    engine::InputField& field = *fieldObject.AddComponent<engine::InputField>();
    field.SetTextComponent(&Label(fieldObject, ""));
    engine::GameObject& submit = Area(object, "SubmitButton", {0.55f, 0.42f}, {0.95f, 0.5f});
    Image(submit, {0.2f, 0.5f, 1.0f, 1.0f}, true);
    submit.AddComponent<engine::Button>();
    Label(submit, "Add");
    // The group spans the button's image and its label, so the view can change both through one
    // component.
    engine::CanvasGroup& submitGroup = *submit.AddComponent<engine::CanvasGroup>();
    engine::GameObject& cancel = Area(object, "CancelButton", {0.05f, 0.42f}, {0.45f, 0.5f});
    Image(cancel, {0.3f, 0.3f, 0.3f, 1.0f}, true);
    Label(cancel, "Cancel");
    // False makes this button hide its target; Build passes true for the buttons that open a view.
    cancel.AddComponent<ViewButton>()->SetTarget(&view.View(), false);
    view.SetElements(&field, &submitGroup);

    // The object's name is taken from the PopupName value instead of being typed again, so the two
    // can't drift apart.
    engine::GameObject& popup =
        Area(popups, std::string(ToString(PopupName::InvalidTextInputPopup)), {0.1f, 0.4f}, {0.9f, 0.6f});
    Image(popup, {0.1f, 0.1f, 0.1f, 0.95f}, true);
    engine::Text& message = Label(Area(popup, "Message", {0.0f, 0.4f}, {1.0f, 1.0f}),
                                  "Please choose other words for your text.");
    engine::GameObject& ok = Area(popup, "Positive", {0.3f, 0.05f}, {0.7f, 0.35f});
    Image(ok, {0.2f, 0.5f, 1.0f, 1.0f}, true);
    Label(ok, "OK");
    InvalidTextInputPopup& invalid = *popup.AddComponent<InvalidTextInputPopup>();
    // This popup has a single button, so the last element stays null.
    invalid.SetElements(&message, ok.AddComponent<engine::Button>().Get(), nullptr);
    popup.SetActive(false);
    view.SetInvalidTextPopup(&invalid);
    object.SetActive(false);
}

// Occupies the strip from 0.12 to 0.3 of the screen height, directly above the tool bar, whose top
// is at 0.12. Changing the bar's height means moving this strip too.
void BuildTextToolView(engine::GameObject& root) {
    engine::GameObject& object = Area(root, TextToolView, {0.0f, 0.12f}, {1.0f, 0.3f});
    engine::View& view = *object.AddComponent<engine::View>();
    // Hidden, its controls still follow the text being activated (which also shows the view).
    view.SetDeactivateOnHide(false);
    Image(object, {0.0f, 0.0f, 0.0f, 0.4f}, true);

    engine::GameObject& font = Area(object, FontButton, {0.02f, 0.55f}, {0.3f, 0.95f});
    Image(font, {0.1f, 0.1f, 0.12f, 0.9f}, true);
    FontSelectionButton& fontButton = *font.AddComponent<FontSelectionButton>();
    fontButton.SetFontTextDisplay(&Label(font, ""));

    engine::GameObject& colors = Area(object, ColorPalette, {0.0f, 0.02f}, {1.0f, 0.5f});
    Image(colors, {1.0f, 1.0f, 1.0f, 0.0f}, true);
    engine::PagedScroller& scroller = *colors.AddComponent<engine::PagedScroller>();
    engine::GameObject& content = scroller.Content().GetGameObject();
    // Taken from the array itself, so adding a colour to Palette is enough to get another swatch
    // and, when needed, another page.
    constexpr int Count = static_cast<int>(std::size(Palette));
    // With 24 colours this makes three pages: 0 to 9, 10 to 19, and 20 to 23. The inner loop's
    // second condition ends the last page after four swatches; without it the index would run past
    // the array.
    for (int page = 0; page * ColorsPerPage < Count; ++page) {
        engine::GameObject& pageObject = Full(content, "Page" + std::to_string(page));
        for (int slot = 0; slot < ColorsPerPage && page * ColorsPerPage + slot < Count; ++slot) {
            // The cast matters: in integer division the result would be 0 for every slot and the
            // swatches would pile up at the left edge. Slot 9 gives 0.9, so its swatch spans 0.91
            // to 0.99.
            const float left = static_cast<float>(slot) / ColorsPerPage;
            engine::GameObject& item = Area(pageObject, "Color" + std::to_string(page * ColorsPerPage + slot),
                                            {left + 0.01f, 0.1f}, {left + 0.09f, 0.9f});
            // The swatch's colour is set on its image alone; the ColorSelectorItem added next is
            // not given one.
            Image(item, Palette[page * ColorsPerPage + slot], true);
            item.AddComponent<ColorSelectorItem>();
        }
    }
    scroller.RefreshPages();
    ColorSelector& selector = *colors.AddComponent<ColorSelector>();
    selector.SetScrollSnap(&scroller);
    // Hidden through the view and not with SetActive(false) as the others are, because the object
    // has to stay active for its controls to go on following the text.
    view.Hide(true);
}

// The pack's sticker themes: each category has an icon atlas and a full-size atlas.
struct StickerTheme {
    // Used three ways: in the tab's object name, as the tab's label and as part of the atlas
    // names, so renaming a theme also changes which atlases are asked for.
    const char* Name;
    std::vector<const char*> Categories;
};
// Built on the first call and kept for the rest of the run. The list must not be empty, since the
// menu takes its first entry as the default theme; the order here is the order of the tabs.
const std::vector<StickerTheme>& StickerThemes() {
    static const std::vector<StickerTheme> themes{
        {"Fun", {"Animals", "Food"}},
        {"Nature", {"Plants", "Backgrounds"}},
    };
    return themes;
}

// Cell factory handed to the sticker menu, which supplies the parent. The text starts blank
// because the cell isn't tied to a category when it is made.
engine::Handle<engine::ListCellView> MakeHeaderCell(engine::Transform& content) {
    engine::GameObject& object = Full(content.GetGameObject(), "HeaderCell");
    StickerCellHeaderView& header = *object.AddComponent<StickerCellHeaderView>();
    header.SetHeaderText(&Label(object, ""));
    return engine::Handle<engine::ListCellView>(&header);
}

// Makes one row with StickersPerRow touchable cells, passed to the row from left to right.
engine::Handle<engine::ListCellView> MakeRowCell(engine::Transform& content) {
    engine::GameObject& object = Full(content.GetGameObject(), "StickerRow");
    StickerRowView& row = *object.AddComponent<StickerRowView>();
    std::vector<StickerCellView*> cells;
    for (int i = 0; i < StickersPerRow; ++i) {
        // A cell is 0.21 of the row wide whatever StickersPerRow is, so from five per row up (a
        // step of 0.2 or less) neighbours would overlap; change the offsets together with the
        // count.
        const float left = static_cast<float>(i) / StickersPerRow;
        engine::GameObject& cell = Area(object, "StickerCell" + std::to_string(i), {left + 0.02f, 0.05f},
                                        {left + 0.23f, 0.95f});
        Image(cell, {1.0f, 1.0f, 1.0f, 1.0f}, true);
        StickerCellView& view = *cell.AddComponent<StickerCellView>();
        view.SetElements(nullptr, nullptr);
        cells.push_back(&view);
    }
    row.SetCellViews(std::move(cells));
    return engine::Handle<engine::ListCellView>(&row);
}

// Covers the lower half of the screen, tool bar included, since it is built after the tools view.
// The object carries the plain View that gets shown and hidden, while the menu logic sits on a
// child holding the tabs, the loading panel and the sticker list.
void BuildStickerMenuView(engine::GameObject& root) {
    engine::GameObject& object = Area(root, StickerMenuView, {0.0f, 0.0f}, {1.0f, 0.5f});
    object.AddComponent<engine::View>();
    Image(object, {0.08f, 0.08f, 0.1f, 0.95f}, true);
    engine::GameObject& menuObject = Full(object, "StickerMenu");
    StickerMenu& menu = *menuObject.AddComponent<StickerMenu>();
    // Cells are sized in canvas units of this small panel.
    menu.headerCellHeight = 24.0f;
    menu.stickerCellHeight = 48.0f;
    // Set before the tabs are made, because the loop below reads normalTabColor for their first
    // colour.
    menu.normalTabColor = {0.25f, 0.25f, 0.3f, 1.0f};
    menu.selectedTabColor = {0.2f, 0.45f, 0.95f, 1.0f};

    engine::GameObject& tabs = Area(menuObject, "Tabs", {0.0f, 0.88f}, {1.0f, 1.0f});
    std::vector<StickerThemeButton*> buttons;
    const auto& themes = StickerThemes();
    for (size_t i = 0; i < themes.size(); ++i) {
        // Tabs share the bar equally: with two themes the first runs from 0 to 0.5 and the second
        // from 0.5 to 1.
        const float width = 1.0f / static_cast<float>(themes.size());
        engine::GameObject& tab = Area(tabs, std::string("Tab") + themes[i].Name,
                                       {width * static_cast<float>(i), 0.1f},
                                       {width * static_cast<float>(i + 1), 1.0f});
        engine::UiImage& icon = Image(tab, menu.normalTabColor, true);
        Label(tab, themes[i].Name);
        StickerThemeButton& button = *tab.AddComponent<StickerThemeButton>();
        std::vector<std::string> icons;
        std::vector<std::string> stickers;
        for (const char* category : themes[i].Categories) {
            // Theme "Fun" with category "Animals" gives "Atlas_Fun_Animals_Icons" and
            // "Atlas_Fun_Animals_Stickers". Both lists are filled in the same pass, so equal
            // indexes mean the same category; keep them in step.
            const std::string prefix = std::string("Atlas_") + themes[i].Name + "_" + category;
            icons.push_back(prefix + "_Icons");
            stickers.push_back(prefix + "_Stickers");
        }
        button.SetTheme(&menu, &icon, std::move(icons), std::move(stickers));
        buttons.push_back(&button);
    }
    // Starts under the first tab. Its width of 0.5 is written out and matches one tab only while
    // there are two themes.
    engine::GameObject& line = Area(tabs, "TabLine", {0.0f, 0.0f}, {0.5f, 0.08f});
    Image(line, {1.0f, 1.0f, 1.0f, 1.0f});

    engine::GameObject& loading = Area(menuObject, "LoadingPanel", {0.0f, 0.0f}, {1.0f, 0.86f});
    Label(loading, "Loading...");
    engine::CanvasGroup& loadingGroup = *loading.AddComponent<engine::CanvasGroup>();
    // Starts invisible, in the same rectangle as the content panel, so that the menu can swap the
    // two by their alpha. Both end at 0.86, just under the tabs, which begin at 0.88.
    loadingGroup.SetAlpha(0.0f);
    engine::GameObject& content = Area(menuObject, "ContentPanel", {0.0f, 0.0f}, {1.0f, 0.86f});
    engine::CanvasGroup& contentGroup = *content.AddComponent<engine::CanvasGroup>();
    engine::GameObject& listObject = Full(content, "StickerList");
    // An invisible touch surface, so that a drag starting between the stickers still lands on the
    // list.
    Image(listObject, {1.0f, 1.0f, 1.0f, 0.0f}, true);
    engine::RecyclingListView& list = *listObject.AddComponent<engine::RecyclingListView>();

    StickerMenuElements elements;
    elements.Scroller = &list;
    elements.DefaultThemeButton = buttons.front();
    elements.LoadingPanel = &loadingGroup;
    elements.ContentPanel = &contentGroup;
    elements.TabLine = line.GetComponent<engine::RectTransform>().Get();
    menu.SetCellFactories(MakeHeaderCell, MakeRowCell);
    menu.SetElements(elements);
    object.SetActive(false);
}

// Shown by the tool bar's template button where the project allows it.
void BuildTemplatePlacementView(engine::GameObject& root) {
    engine::GameObject& object = Area(root, TemplatePlacementView, {0.0f, 0.0f}, {1.0f, 0.3f});
    TemplateFreePlacementView& view = *object.AddComponent<TemplateFreePlacementView>();
    Image(object, {0.08f, 0.08f, 0.1f, 0.9f}, true);
    engine::GameObject& buttons = Area(object, "Buttons", {0.0f, 0.2f}, {1.0f, 1.0f});
    DynamicTemplateButtonsLoader& loader = *buttons.AddComponent<DynamicTemplateButtonsLoader>();
    loader.templateButtonsDataRef.Key = "TemplateContentButtons";
    // Must be set before the grid is made, which copies its cell size from here. Three buttons in
    // a row take 3 * 48 + 2 * 12 = 168 canvas units.
    loader.buttonSize = {48.0f, 48.0f};
    // The loaded buttons stand side by side, wrapping into rows, each one its own target.
    engine::GameObject& content = Full(buttons, "Content");
    engine::GridLayoutGroup& grid = *content.AddComponent<engine::GridLayoutGroup>();
    grid.SetCellSize(loader.buttonSize);
    grid.SetSpacing({12.0f, 12.0f});
    grid.SetChildAlignment(engine::TextAnchor::MiddleCenter);
    loader.contentRoot = &content;
    engine::GameObject& loading = Full(buttons, "Loading");
    Label(loading, "Loading...");
    loader.loadingContainer = loading.AddComponent<engine::CanvasGroup>();
    view.buttonsLoader = &loader;
    // Placed under the whole view, so it spreads over the buttons and the close button alike;
    // having no image and an untouchable label, it takes no taps from them.
    engine::GameObject& downloading = Full(object, "Downloading");
    Label(downloading, "Downloading...");
    view.downloadingContentPanel = downloading.AddComponent<engine::CanvasGroup>();
    view.contentToDownload = {"TemplateContent", "TemplateButtons"};
    engine::GameObject& close = Area(object, "CloseButton", {0.35f, 0.02f}, {0.65f, 0.18f});
    Image(close, {0.3f, 0.3f, 0.3f, 1.0f}, true);
    Label(close, "Done");
    close.AddComponent<ViewButton>()->SetTarget(&view.View(), false);
    object.SetActive(false);
}

void BuildToolsView(engine::GameObject& root) {
    engine::GameObject& object = Full(root, ToolsView);
    CreationToolsView& view = *object.AddComponent<CreationToolsView>();
    // Only the bar and the can take touches; the rest of the view lets them through to the
    // drag proxy and the scene.
    engine::GameObject& bar = Area(object, ToolBar, {0.0f, 0.0f}, {1.0f, 0.12f});
    // The group is on the bar alone, so fading or disabling the tools leaves the trash can as it
    // is.
    engine::CanvasGroup& group = *bar.AddComponent<engine::CanvasGroup>();
    SendOnClick(ToolButton(bar, StickerMenuButton, 0, "Stickers"), ViewGraphEvent::ShowStickerMenu);
    // No target yet: the input view doesn't exist at this point, and Build sets the target once it
    // does. The same holds for the "Objects" button below.
    ToolButton(bar, TextButton, 1, "Text").AddComponent<ViewButton>();
    ToolButton(bar, ImportPhotoButton, 2, "Photo").AddComponent<ImportUserImageButton>();
    engine::GameObject& placement = ToolButton(bar, TemplatePlacementButton, 3, "Objects");
    placement.AddComponent<ViewButton>();

    engine::GameObject& trash = Area(object, TrashCan, {0.4f, 0.82f}, {0.6f, 0.92f});
    Image(trash, {0.9f, 0.2f, 0.2f, 0.9f}, true);
    Label(trash, "Trash");
    // Prefixed for the same reason as FirstTimeScanningView: the plain name is the object-name
    // constant here.
    trash.AddComponent<trelk::TrashCan>();

    // The view receives the placement button itself, so it can show it or not according to the
    // project.
    view.SetElements(&group, &placement);
    object.SetActive(false);
}

}  // namespace

// Makes a new canvas on every call, so it must run once per scene load. The lookups at the end
// depend on the tools view, the placement view and the text input view being built already.
void Build() {
    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas(Canvas);
    // Below the view shell's canvas (back button, popups).
    canvas->SetSortingOrder(-1);
    engine::GameObject& root = canvas->GetGameObject();
    // Behind the views, over the whole screen, invisible: it takes the drag of every touch that
    // begins on the scene (see DraggableToTrashCan.h).
    engine::GameObject& proxy = Full(root, DragProxy);
    Image(proxy, {1.0f, 1.0f, 1.0f, 0.0f}, true);
    proxy.AddComponent<DraggableToTrashCan>();
    BuildScanningView(root);
    BuildFirstTimeScanningView(root);
    BuildToolsView(root);
    BuildTextToolView(root);
    BuildStickerMenuView(root);
    BuildTemplatePlacementView(root);
    BuildTextInputView(root, root);
    // The text button opens the input view.
    engine::Transform* text = root.GetTransform().Find(std::string(ToolsView) + "/" + ToolBar + "/" + TextButton);
    // The lookups go by path from the root and use the constants the objects were named with; they
    // have to find views that are already inactive. The results are used unchecked, so a renamed
    // or moved object must be changed here as well.
    engine::Handle<engine::View> input = root.GetTransform().Find(TextInputView)->GetComponent<engine::View>();
    text->GetComponent<ViewButton>()->SetTarget(input.Get(), true);
    // The template button opens the free-placement view.
    engine::Transform* placement =
        root.GetTransform().Find(std::string(ToolsView) + "/" + ToolBar + "/" + TemplatePlacementButton);
    engine::Handle<engine::View> free = root.GetTransform().Find(TemplatePlacementView)->GetComponent<engine::View>();
    placement->GetComponent<ViewButton>()->SetTarget(free.Get(), true);
}

}  // namespace trelk::CreationObjects
