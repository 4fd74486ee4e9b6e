#include "module/creation/CreationSceneObjects.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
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
#include "module/creation/ViewGraphEventButton.h"

#include <string>

namespace trelk::CreationObjects {

namespace {

using engine::Vector2;

// A child of `parent` covering the part of it between the two anchors (fractions of its size).
engine::GameObject& Area(engine::GameObject& parent, const std::string& name, Vector2 min,
                         Vector2 max) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject(name, parent);
    engine::RectTransform& rect = *object->GetComponent<engine::RectTransform>();
    rect.SetAnchors(min, max);
    rect.SetPivot({0.5f, 0.5f});
    rect.SetAnchoredPosition({0.0f, 0.0f});
    rect.SetSizeDelta({0.0f, 0.0f});
    return *object;
}

engine::GameObject& Full(engine::GameObject& parent, const std::string& name) {
    return Area(parent, name, {0.0f, 0.0f}, {1.0f, 1.0f});
}

// Takes touches only when `touchable`: pictures and labels let them through to the scene.
engine::UiImage& Image(engine::GameObject& object, engine::Color color, bool touchable = false) {
    engine::UiImage& image = *object.AddComponent<engine::UiImage>();
    image.SetColor(color);
    image.SetRaycastTarget(touchable);
    return image;
}

engine::Text& Label(engine::GameObject& parent, const std::string& text) {
    engine::Text& label = *Full(parent, parent.Name() + "Label").AddComponent<engine::Text>();
    label.SetText(text);
    label.SetRaycastTarget(false);
    return label;
}

// A button with an image and a label, sending a view-graph event when it has one.
engine::GameObject& ToolButton(engine::GameObject& bar, const std::string& name, float slot,
                               const std::string& label) {
    constexpr float Width = 0.2f;
    engine::GameObject& object =
        Area(bar, name, {slot * Width + 0.01f, 0.1f}, {(slot + 1) * Width - 0.01f, 0.9f});
    Image(object, {0.1f, 0.1f, 0.12f, 0.8f}, true);
    object.AddComponent<engine::Button>();
    Label(object, label);
    return object;
}

void SendOnClick(engine::GameObject& button, ViewGraphEvent event) {
    button.AddComponent<ViewGraphEventButton>()->SetEvent(event);
}

void BuildScanningView(engine::GameObject& root) {
    engine::GameObject& object = Full(root, ScanningView);
    CreationScanningView& view = *object.AddComponent<CreationScanningView>();
    CreationScanningViewElements elements;
    engine::GameObject& firstTime = Full(object, "FirstTimeOnboardingStatePanel");
    elements.FirstTimeOnboardingStatePanel = &firstTime;
    engine::GameObject& firstInfo = Area(firstTime, "FirstInfoOverlay", {0.1f, 0.6f}, {0.9f, 0.8f});
    Label(firstInfo, "Move your phone slowly to find a surface");
    elements.FirstTimeOnboardingFirstInfoOverlay = &firstInfo;
    engine::GameObject& secondInfo =
        Area(firstTime, "SecondInfoOverlay", {0.1f, 0.6f}, {0.9f, 0.8f});
    Label(secondInfo, "Point at the floor or a table, with some light");
    elements.FirstTimeOnboardingSecondInfoOverlay = &secondInfo;

    engine::GameObject& scanning = Full(object, "ScanningStatePanel");
    elements.ScanningStatePanel = &scanning;
    engine::GameObject& phone = Area(scanning, "ScanningPhoneImage", {0.35f, 0.35f}, {0.65f, 0.5f});
    elements.ScanningPhoneImage = &Image(phone, {1.0f, 1.0f, 1.0f, 0.9f});
    engine::GameObject& scanningOverlay =
        Area(scanning, "ScanningOverlay", {0.1f, 0.2f}, {0.9f, 0.3f});
    Label(scanningOverlay, "Looking for a surface...");
    elements.ScanningOverlay = &scanningOverlay;
    engine::GameObject& tapOverlay =
        Area(scanning, "TapToCreateSurfaceOverlay", {0.1f, 0.2f}, {0.9f, 0.3f});
    Label(tapOverlay, "Tap to create here");
    elements.TapToCreateSurfaceOverlay = &tapOverlay;
    view.SetElements(elements);
    object.SetActive(false);
}

void BuildFirstTimeScanningView(engine::GameObject& root) {
    engine::GameObject& object = Full(root, FirstTimeScanningView);
    trelk::FirstTimeScanningView& view = *object.AddComponent<trelk::FirstTimeScanningView>();
    Image(object, {0.0f, 0.0f, 0.0f, 0.6f}, true);
    engine::GameObject& pager = Area(object, "Pages", {0.05f, 0.3f}, {0.95f, 0.9f});
    Image(pager, {1.0f, 1.0f, 1.0f, 0.0f}, true);
    engine::PagedScroller& scroller = *pager.AddComponent<engine::PagedScroller>();
    engine::GameObject& content = scroller.Content().GetGameObject();
    Label(Full(content, "Page0"), "Create stickers that stay where you put them");
    Label(Full(content, "Page1"), "First, find a surface: a floor, a table or a wall");
    scroller.RefreshPages();
    engine::GameObject& next = Area(object, "NextButton", {0.3f, 0.1f}, {0.7f, 0.2f});
    Image(next, {0.2f, 0.5f, 1.0f, 1.0f}, true);
    engine::Button& button = *next.AddComponent<engine::Button>();
    engine::Text& label = Label(next, trelk::FirstTimeScanningView::NextLabel);
    view.SetElements(&button, &label, &scroller);
    object.SetActive(false);
}

void BuildToolsView(engine::GameObject& root) {
    engine::GameObject& object = Full(root, ToolsView);
    CreationToolsView& view = *object.AddComponent<CreationToolsView>();
    // Only the bar and the can take touches; the rest of the view lets them through to the
    // drag proxy and the scene.
    engine::GameObject& bar = Area(object, ToolBar, {0.0f, 0.0f}, {1.0f, 0.12f});
    engine::CanvasGroup& group = *bar.AddComponent<engine::CanvasGroup>();
    SendOnClick(ToolButton(bar, StickerMenuButton, 0, "Stickers"), ViewGraphEvent::ShowStickerMenu);
    ToolButton(bar, TextButton, 1, "Text");
    ToolButton(bar, ImportPhotoButton, 2, "Photo").AddComponent<ImportUserImageButton>();
    engine::GameObject& placement = ToolButton(bar, TemplatePlacementButton, 3, "Objects");

    engine::GameObject& trash = Area(object, TrashCan, {0.4f, 0.82f}, {0.6f, 0.92f});
    Image(trash, {0.9f, 0.2f, 0.2f, 0.9f}, true);
    Label(trash, "Trash");
    trash.AddComponent<trelk::TrashCan>();

    view.SetElements(&group, &placement);
    object.SetActive(false);
}

}  // namespace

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
}

}  // namespace trelk::CreationObjects
