/*
 * Builds the discovery scene's screens and popups in code and registers the manager that drives
 * resolving. UseDiscovery only records two callbacks, one for the wiring and one for the scene's
 * objects; the building happens when the module runs them. The screens are created hidden under
 * one canvas and laid out in fractions of their parent, while the popups go under the shell's
 * popup manager in pixels. Each builder creates its objects first and then hands pointers to them
 * to the view component. Object names matter, since the paths in DiscoveryObjects and the popup
 * lookup depend on them.
 */
#include "module/ar/discovery/DiscoveryInstaller.h"

#include "engine/di/DiContext.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/ArSessionHelper.h"
#include "module/ar/IPersistentCloudAnchorsManager.h"
#include "module/ar/discovery/ARDiscoveryManager.h"
#include "module/ar/discovery/BackToDiscoveredTrelkButton.h"
#include "module/ar/discovery/DiscoveryFailurePopup.h"
#include "module/ar/discovery/DiscoveryInitView.h"
#include "module/ar/discovery/DiscoveryScanningView.h"
#include "module/ar/discovery/DownloadingSprayDataPopup.h"
#include "module/ar/discovery/LikeSprayToggle.h"
#include "module/ar/discovery/TrelkDiscoveredView.h"
#include "module/content/ITrelkContentSystemGenerator.h"
#include "module/core/AppController.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/media/PhotoCaptureView.h"
#include "module/media/PhotoCapturedView.h"
#include "module/media/SaveScreenshotButton.h"
#include "module/media/ShareScreenshotButton.h"
#include "module/networking/TrelkDataManager.h"
#include "module/ui/ViewShellSetup.h"

#include <memory>
#include <string>

namespace trelk {

namespace {

namespace O = DiscoveryObjects;

// Anchors at the parent's corners with zero offsets make the object exactly as large as its parent
// and let it follow the parent's size.
void Stretch(engine::GameObject& object) {
    engine::RectTransform& rect = engine::RequireRectTransform(object);
    rect.SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
    rect.SetOffsetMin({0.0f, 0.0f});
    rect.SetOffsetMax({0.0f, 0.0f});
}

// Both anchors are the same point, so the size delta is the object's full size and does not change
// with the parent.
engine::GameObject& Child(engine::GameObject& parent, const std::string& name,
                          engine::Vector2 anchor, engine::Vector2 size) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject(name, parent);
    engine::RectTransform& rect = engine::RequireRectTransform(*object);
    rect.SetAnchors(anchor, anchor);
    rect.SetSizeDelta(size);
    return *object;
}

// A part of a screen that covers `size` (fractions of its parent) around `centre`, so that the
// screens keep their layout on every screen size.
engine::GameObject& Part(engine::GameObject& parent, const std::string& name,
                         engine::Vector2 centre, engine::Vector2 size) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject(name, parent);
    engine::RectTransform& rect = engine::RequireRectTransform(*object);
    // The anchors are the part's two opposite corners: centre (0.5, 0.6) with size (0.8, 0.5)
    // gives (0.1, 0.35) to (0.9, 0.85). The zero offsets below put the edges exactly on them.
    rect.SetAnchors(centre - size * 0.5f, centre + size * 0.5f);
    rect.SetOffsetMin({0.0f, 0.0f});
    rect.SetOffsetMax({0.0f, 0.0f});
    return *object;
}

// The text sits on a stretched child of its own, which leaves the parent free to carry an image.
engine::Text& Label(engine::GameObject& parent, const std::string& text) {
    engine::Handle<engine::GameObject> object = engine::CreateUiObject("Label", parent);
    Stretch(*object);
    engine::Text& label = *object->AddComponent<engine::Text>();
    label.SetText(text);
    return label;
}

// The common end of AddButton and AddPartButton, which differ only in how they place the object.
engine::Button& Finish(engine::GameObject& object, const std::string& label) {
    object.AddComponent<engine::UiImage>();
    (void)Label(object, label);
    return *object.AddComponent<engine::Button>();
}

// A popup's button (pixels, as the shell's popups are laid out).
engine::Button& AddButton(engine::GameObject& parent, const std::string& name,
                          const std::string& label, engine::Vector2 anchor) {
    return Finish(Child(parent, name, anchor, {240, 96}), label);
}

// A screen's button covering `size` of its parent around `centre`.
engine::Button& AddPartButton(engine::GameObject& parent, const std::string& name,
                              const std::string& label, engine::Vector2 centre,
                              engine::Vector2 size) {
    return Finish(Part(parent, name, centre, size), label);
}

// Switched off before the caller adds any children or components, so a half-built screen is never
// visible. The name must be the one in DiscoveryObjects, because the paths there begin with it.
engine::GameObject& HiddenView(engine::GameObject& canvas, const std::string& name) {
    engine::Handle<engine::GameObject> view = engine::CreateUiObject(name, canvas);
    Stretch(*view);
    view->SetActive(false);
    return *view;
}

// The parts lie in separate horizontal bands, from the bottom: button 0.035 to 0.085, info 0.10 to
// 0.14, phone 0.21 to 0.29, hint frame 0.35 to 0.85. Keep them apart when changing a centre or a
// size.
void BuildScanningView(engine::GameObject& canvas) {
    engine::GameObject& view = HiddenView(canvas, O::ScanningView);
    // The hint picture covers its frame; the frame clips nothing, it only gives the size.
    engine::GameObject& frame = Part(view, "HintFrame", {0.5f, 0.6f}, {0.8f, 0.5f});
    // Together with the frame's name this forms the path in DiscoveryObjects::HintImage, so
    // renaming either one breaks lookups by that path.
    engine::Handle<engine::GameObject> hint = engine::CreateUiObject("HintImage", frame);
    Stretch(*hint);
    engine::RawImage& hintImage = *hint->AddComponent<engine::RawImage>();

    engine::GameObject& phone = Part(view, "PhoneScanningImage", {0.5f, 0.25f}, {0.2f, 0.08f});
    phone.AddComponent<engine::UiImage>();
    engine::CanvasGroup& phoneGroup = *phone.AddComponent<engine::CanvasGroup>();

    engine::Button& play =
        AddPartButton(view, "PlayVideoHintButton", "Watch the video", {0.5f, 0.06f},
                      {0.6f, 0.05f});
    engine::GameObject& info = Part(view, "VideoHintInfo", {0.5f, 0.12f}, {0.9f, 0.04f});
    (void)Label(info, "Not sure where to look? Watch how the trelk was made.");
    engine::CanvasGroup& infoGroup = *info.AddComponent<engine::CanvasGroup>();

    // Added last, when all four pieces exist. For the phone picture and the info line the view
    // receives the canvas group, not the image or the text.
    view.AddComponent<DiscoveryScanningView>()->SetElements(&hintImage, &phoneGroup, &play,
                                                             &infoGroup);
}

void BuildDiscoveredView(engine::GameObject& canvas) {
    engine::GameObject& view = HiddenView(canvas, O::DiscoveredView);
    engine::Button& photo = AddPartButton(view, "PhotoButton", "Photo", {0.5f, 0.06f}, {0.18f, 0.07f});

    engine::GameObject& like = Part(view, "LikeToggle", {0.85f, 0.06f}, {0.14f, 0.06f});
    like.AddComponent<engine::UiImage>();
    engine::Toggle& toggle = *like.AddComponent<engine::Toggle>();
    // The behaviour and the toggle it works with are on the same object; the toggle is created
    // first so that it can be passed in.
    like.AddComponent<LikeSprayToggle>()->SetToggle(&toggle);

    engine::GameObject& charity = Part(view, "CharityPanel", {0.5f, 0.88f}, {0.9f, 0.1f});
    charity.AddComponent<engine::UiImage>();
    // Fractions of the charity panel, not of the screen: the panel is 0.1 of the view's height, so
    // 0.3 here comes to 0.03 of the view.
    engine::GameObject& name = Part(charity, "CharityName", {0.5f, 0.72f}, {0.9f, 0.3f});
    engine::Text& nameText = *name.AddComponent<engine::Text>();
    engine::Button& donate = AddPartButton(charity, "DonateButton", "Donate", {0.5f, 0.28f}, {0.5f, 0.4f});

    engine::GameObject& tips = Part(view, "CharityTipsPanel", {0.5f, 0.76f}, {0.9f, 0.1f});
    tips.AddComponent<engine::UiImage>();
    (void)Label(tips, "Part of every donation goes to the trelk's charity.");

    // The two panels are passed as whole objects, the buttons and the name as components. The name
    // text is created without content here.
    view.AddComponent<TrelkDiscoveredView>()->SetElements(&photo, &charity, &tips, &nameText,
                                                          &donate);
}

// The photo screens: the capture view (its controls fade out for the shot, then the screen
// flashes) and the captured view with the photo, save, share and the way back.
void BuildPhotoViews(engine::GameObject& canvas) {
    engine::GameObject& capture = HiddenView(canvas, O::PhotoCaptureView);
    engine::Button& shoot = AddPartButton(capture, "CaptureButton", "", {0.5f, 0.06f}, {0.18f, 0.07f});
    engine::Handle<engine::GameObject> flash = engine::CreateUiObject("Flash", capture);
    Stretch(*flash);
    flash->AddComponent<engine::UiImage>();
    engine::CanvasGroup& flashGroup = *flash->AddComponent<engine::CanvasGroup>();
    // The flash covers the whole view, including the capture button made before it, so it must let
    // touches through or it would take the taps meant for that button.
    flashGroup.SetBlocksRaycasts(false);
    (void)AddPartButton(capture, "BackButton", "Back", {0.15f, 0.95f}, {0.2f, 0.04f})
        .GetGameObject()
        .AddComponent<BackToDiscoveredTrelkButton>();
    // This view takes its parts through public fields set after it is added, unlike the views
    // above, which take them through SetElements.
    PhotoCaptureView& captureView = *capture.AddComponent<PhotoCaptureView>();
    captureView.screenshotCaptureButton = &shoot;
    captureView.flashPanel = &flashGroup;

    engine::GameObject& captured = HiddenView(canvas, O::PhotoCapturedView);
    // Spans 0.2 to 0.9 of the height, which leaves room for save and share below it (up to 0.11)
    // and the way back above it (from 0.93).
    engine::GameObject& photo = Part(captured, "Photo", {0.5f, 0.55f}, {0.8f, 0.7f});
    engine::UiImage& photoImage = *photo.AddComponent<engine::UiImage>();
    (void)AddPartButton(captured, "SaveButton", "Save", {0.3f, 0.08f}, {0.25f, 0.06f})
        .GetGameObject()
        .AddComponent<SaveScreenshotButton>();
    (void)AddPartButton(captured, "ShareButton", "Share", {0.7f, 0.08f}, {0.25f, 0.06f})
        .GetGameObject()
        .AddComponent<ShareScreenshotButton>();
    (void)AddPartButton(captured, "BackButton", "Done", {0.15f, 0.95f}, {0.2f, 0.04f})
        .GetGameObject()
        .AddComponent<BackToDiscoveredTrelkButton>();
    captured.AddComponent<PhotoCapturedView>()->screenshotImage = &photoImage;
}

// A popup with a message and the buttons its component answers with.
template <typename TPopup>
void AddAnswerPopup(engine::PopupManager& popups, PopupName name, const std::string& message,
                    const std::string& positive, const std::string& negative) {
    engine::GameObject& parent = popups.GetGameObject();
    // The object is named after the enum value, the same text by which BuildPopups asks the
    // manager for a popup.
    engine::Handle<engine::GameObject> object =
        engine::CreateUiObject(std::string(ToString(name)), parent);
    object->SetActive(false);
    engine::GameObject& text = Child(*object, "Message", {0.5f, 0.6f}, {440, 120});
    engine::Text& messageText = *text.AddComponent<engine::Text>();
    messageText.SetText(message);
    TPopup& popup = *object->AddComponent<TPopup>();
    // C++ does not fix which of the two button arguments is evaluated first, so the order in which
    // the buttons are created is open. Their places come from the anchors and do not depend on it.
    popup.SetElements(&messageText, &AddButton(*object, "Positive", positive, {0.3f, 0.3f}),
                      &AddButton(*object, "Negative", negative, {0.7f, 0.3f}));
    popups.AddPopup(popup);
}

// A popup that only tells: a message and an OK that closes it.
void AddNotice(engine::PopupManager& popups, PopupName name, const std::string& message) {
    engine::GameObject& parent = popups.GetGameObject();
    engine::Handle<engine::GameObject> object =
        engine::CreateUiObject(std::string(ToString(name)), parent);
    object->SetActive(false);
    engine::GameObject& text = Child(*object, "Message", {0.5f, 0.6f}, {440, 120});
    text.AddComponent<engine::Text>()->SetText(message);
    // The plain engine popup is enough here, as closing is the only answer and no signal has to be
    // sent.
    engine::Popup& popup = *object->AddComponent<engine::Popup>();
    popup.AddCloseButton(AddButton(*object, "Positive", "OK", {0.5f, 0.3f}));
    popups.AddPopup(popup);
}

void BuildPopups(engine::PopupManager& popups) {
    // The labels must match the handlers: the positive answer resolves again, the negative one
    // leaves the module. The message is a default, as ARDiscoveryManager shows this popup with a
    // text of its own.
    AddAnswerPopup<DiscoveryFailurePopup>(popups, PopupName::DiscoveryFailurePopup,
                                          "Could not find the trelk here.", "Try again", "Exit");
    // Here the positive answer is the one that leaves the module, so "Exit" comes first, the
    // reverse of the popup above.
    AddAnswerPopup<DownloadingSprayDataPopup>(popups, PopupName::ErrorDownloadingSprayDataPopup,
                                              "Could not download the trelk.", "Exit", "Stay");
    AddNotice(popups, PopupName::DiscoveredSprayPopup, "You found the trelk!");
    AddNotice(popups, PopupName::SprayAddedToCollection, "Added to your collection.");
    AddNotice(popups, PopupName::SprayRemovedFromCollection, "Removed from your collection.");
    // Those the scene's other parts show, unless a part of the shell brought them already.
    const std::pair<PopupName, const char*> notices[] = {
        {PopupName::ErrorCollectingTrelk, "Could not update your collection. Please try again."},
        {PopupName::ErrorSavingScreenshot, "Could not save the photo."},
        {PopupName::ErrorSharingScreenshot, "Could not share the photo."},
        {PopupName::ScreenshotSharedPopup, "Photo shared."},
        {PopupName::VideoPlaybackErrorPopup, "Could not play the video."},
    };
    for (const auto& [name, message] : notices) {
        // Skips a name the manager already has, so the shell's own popup stays in use and no
        // second one is added under that name.
        if (!popups.GetPopup(std::string(ToString(name)))) {
            AddNotice(popups, name, message);
        }
    }
}

}  // namespace

void DiscoveryManagersInstaller::InstallBindings(engine::DiContext& context) {
    // The manager keeps references to all seven collaborators, so they must outlive it. Resolve is
    // used for each of them, as none is optional.
    context.BindSingle<ARDiscoveryManager>([](engine::Resolver& resolver) {
        return std::make_unique<ARDiscoveryManager>(
            resolver.Resolve<engine::SignalBus>(), resolver.Resolve<TrelkDataManager>(),
            resolver.Resolve<IPersistentCloudAnchorsManager>(),
            resolver.Resolve<ITrelkContentSystemGenerator>(), resolver.Resolve<AppController>(),
            resolver.Resolve<ArAnalyticsManager>(), resolver.Resolve<ArSessionHelper>());
    });
}

void UseDiscoveryWiring() {
    // Stores a factory, not an installer, so each call of it yields a fresh one.
    SetWiring(WiringSlot::DiscoveryManagers, "ar discovery manager",
              [] { return std::make_unique<DiscoveryManagersInstaller>(); });
}

// Needs the shell's popup manager to exist already. Without a current world or a popup manager the
// screens are still built, but the popups are left out.
void BuildDiscoverySceneObjects() {
    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas(O::Canvas);
    canvas->SetSortingOrder(O::CanvasSortingOrder);
    BuildScanningView(canvas->GetGameObject());
    BuildDiscoveredView(canvas->GetGameObject());
    BuildPhotoViews(canvas->GetGameObject());
    engine::World* world = engine::World::Current();
    engine::PopupManager* popups =
        world != nullptr ? world->FindObjectOfType<engine::PopupManager>(true).Get() : nullptr;
    if (popups != nullptr) {
        BuildPopups(*popups);
    }
}

AppInitView& AddDiscoveryInitView(engine::GameObject& object) {
    return *object.AddComponent<DiscoveryInitView>();
}

void UseDiscovery(TrelkModule& module) {
    UseDiscoveryWiring();
    // Appended to the scene's list, so builders registered by others stay. The scene argument is
    // unused because the builder finds the current world itself.
    module.DefineScene(std::string(TrelkConstants::DiscoverySceneName))
        .objects.push_back([](engine::Scene&) { BuildDiscoverySceneObjects(); });
}

}  // namespace trelk
