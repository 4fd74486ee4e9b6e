/*
 * Builds the GIF placement screen of the creation scene and registers the components its list
 * items are made of. UseGifStickers records two callbacks: a scene step that runs BuildObjects,
 * and a factory for the installer. BuildObjects puts an entry button on the creation tools' bar,
 * then lays out the view and hands its panel, container, content root and buttons to
 * GifPlacementView. The installer binds a single whose creation calls
 * RegisterGifStickerComponents, so that templates can name those components and have their fields
 * filled in. The bar is looked up by name, so the creation tools' objects must exist before
 * BuildObjects runs.
 */
#include "module/creation/GifStickersSetup.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/di/DiContext.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FlowGraphController.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiObjects.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/creation/CreationSceneObjects.h"
#include "module/creation/LocalGifLoader.h"
#include "module/creation/ViewGraphEventButton.h"
#include "module/ui/BaseButtonBehaviour.h"

#include <stdexcept>
#include <string>

namespace trelk {

namespace {

using engine::Vector2;

// The tool-bar button: the flow graph decides what "ShowGifPlacementView" opens.
class GifPlacementEntryButton final : public BaseButtonBehaviour {
protected:
    void HandleButtonClick() override {
        engine::FlowGraphController::Broadcast(ShowGifPlacementViewEvent);
    }
};

// The corners are fractions of the parent: {0, 0} to {1, 1} covers it whole.
engine::GameObject& Area(engine::GameObject& parent, const std::string& name, Vector2 min,
                         Vector2 max) {
    return engine::CreateUiArea(name, parent, min, max);
}

// The background and the button sit on the named object and the text on a child, so "GifButton"
// gets a child called "GifButtonLabel". The Button is returned so that callers can reach its
// object and add the behaviour that handles the press.
engine::Button& LabelledButton(engine::GameObject& parent, const std::string& name, Vector2 min,
                               Vector2 max, const std::string& text) {
    engine::GameObject& object = Area(parent, name, min, max);
    object.AddComponent<engine::UiImage>()->SetColor({0.1f, 0.1f, 0.12f, 0.8f});
    engine::Text& label =
        *Area(object, name + "Label", {0, 0}, {1, 1}).AddComponent<engine::Text>();
    label.SetText(text);
    // The label covers the whole button. Taken out of raycasts, it leaves the press to the
    // button's own image.
    label.SetRaycastTarget(false);
    return *object.AddComponent<engine::Button>();
}

void BuildObjects() {
    // On the creation tools' bar, in its free fifth place.
    // (The views are built hidden, so the bar is found below the canvas, inactive ones included.)
    engine::Handle<engine::GameObject> tools = engine::GameObject::Find(CreationObjects::Canvas);
    // Without the creation canvas there is no bar, and the entry button is skipped. The view below
    // is still built, and the flow graph's event can open it.
    engine::Transform* bar =
        tools ? tools->GetTransform().Find(std::string(CreationObjects::ToolsView) + "/" +
                                           CreationObjects::ToolBar)
              : nullptr;
    if (bar != nullptr) {
        LabelledButton(bar->GetGameObject(), GifStickerObjects::ToolBarButton, {0.81f, 0.1f},
                       {0.99f, 0.9f}, "GIFs")
            .GetGameObject()
            .AddComponent<GifPlacementEntryButton>();
    }

    // The view gets a canvas of its own, so nothing from here on depends on whether the bar was
    // found.
    engine::Handle<engine::Canvas> canvas = engine::CreateCanvas(GifStickerObjects::Canvas);
    // With the creation tools, below the view shell's canvas (back button, popups).
    canvas->SetSortingOrder(-1);
    engine::GameObject& view =
        Area(canvas->GetGameObject(), GifStickerObjects::View, {0, 0}, {1, 1});
    GifPlacementView& placement = *view.AddComponent<GifPlacementView>();
    LabelledButton(view, GifStickerObjects::BackButton, {0.02f, 0.02f}, {0.3f, 0.1f}, "Done")
        .GetGameObject()
        .AddComponent<ViewGraphEventButton>()
        ->SetEvent(ViewGraphEvent::ShowCreationTools);
    engine::Button& show = LabelledButton(view, GifStickerObjects::ShowGifsButton, {0.35f, 0.02f},
                                          {0.65f, 0.1f}, "GIFs");

    // The lower part of the screen; hidden at anchored y = -height.
    engine::Handle<engine::GameObject> panelObject =
        engine::CreateUiObject(GifStickerObjects::Panel, view);
    engine::RectTransform& panel = *panelObject->GetComponent<engine::RectTransform>();
    // The anchors give the panel the full width and the lower 45% of the view, and the zero size
    // delta below adds nothing to that. With the pivot on the bottom edge, anchored y = 0 is the
    // open position. In a view 2000 high the panel is 900 high, and y = -900 puts its top edge on
    // the view's bottom edge, out of sight.
    panel.SetAnchors({0.0f, 0.0f}, {1.0f, 0.45f});
    panel.SetPivot({0.5f, 0.0f});
    panel.SetSizeDelta({0.0f, 0.0f});
    panel.SetAnchoredPosition({0.0f, 0.0f});
    panelObject->AddComponent<engine::UiImage>()->SetColor({0.05f, 0.05f, 0.07f, 0.9f});
    engine::Button& hide = LabelledButton(*panelObject, GifStickerObjects::HidePanelButton,
                                          {0.8f, 0.88f}, {0.98f, 0.98f}, "Close");
    engine::GameObject& container =
        Area(*panelObject, GifStickerObjects::Container, {0.02f, 0.02f}, {0.98f, 0.86f});
    engine::GameObject& content = Area(container, GifStickerObjects::ListContent, {0, 0}, {1, 1});
    engine::GridLayoutGroup& grid = *content.AddComponent<engine::GridLayoutGroup>();
    // Cells are a fixed size, so the width of the content decides how many fit: four in a row need
    // 4 * 200 + 3 * 16 = 848 units.
    grid.SetCellSize({200.0f, 200.0f});
    grid.SetSpacing({16.0f, 16.0f});

    // These handles and the buttons are the view's links to the objects built here. A part that is
    // added or replaced above must be handed over here as well.
    placement.gifsDisplayPanel = engine::Handle<engine::RectTransform>(&panel);
    placement.gifsDisplayContainer = engine::Handle<engine::GameObject>(&container);
    placement.giphyListContentRoot = engine::Handle<engine::GameObject>(&content);
    // The same 200 by 200 as the grid's cells. Change both together, or previews will overflow
    // their cells or leave them partly empty.
    placement.imageDisplayHandler.MaxWidth = 200.0f;
    placement.imageDisplayHandler.MaxHeight = 200.0f;
    placement.SetButtons(&show, &hide);
    // Hidden last, when the parts and buttons are already wired, so the view is complete when the
    // flow graph first shows it.
    view.SetActive(false);
}

// Holds nothing: its creation registers the list item's components on the scene's catalogue
// before the panel makes items.
class GifStickerComponents {};

class GifStickersInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override {
        // The registration sits in the factory because it needs the catalogue, which comes from
        // the resolver, while InstallBindings has just the context. It therefore happens when the
        // single is created, not when it is bound.
        context.BindSingle<GifStickerComponents>([](engine::Resolver& resolver) {
            RegisterGifStickerComponents(resolver.Resolve<engine::AssetCatalog>().Components());
            return std::make_unique<GifStickerComponents>();
        });
    }
};

}  // namespace

// May be called repeatedly on one registry. "GiphyListItemLoader" stands for the whole set: once
// it is known, the function returns before any other registration. "RawImage" and "Button" are
// general names that may already be taken, so each has its own check further down.
void RegisterGifStickerComponents(engine::ComponentRegistry& registry) {
    if (registry.Contains("GiphyListItemLoader")) {
        return;
    }
    registry.Register<GiphyListItemLoader>(
        "GiphyListItemLoader",
        [](GiphyListItemLoader& item, const engine::ComponentFields& fields) {
            // The field is optional: without it the handle stays empty and LoadGif plays nothing.
            // A field that names an object lacking a RawImage is an error in the template, and
            // throwing reports it while the item is built.
            if (engine::GameObject* image = fields.Object("gifImage")) {
                item.gifImage = image->GetComponent<engine::RawImage>();
                if (!item.gifImage) {
                    throw std::runtime_error("gifImage names an object without a RawImage");
                }
            }
            if (engine::GameObject* icon = fields.Object("loadingIcon")) {
                item.loadingIcon = engine::Handle<engine::GameObject>(icon);
            }
            // There is no template field for the button; it is the one on the item's own object.
            item.button = item.GetComponent<engine::Button>();
        });
    registry.Register<LocalGifLoader>(
        "LocalGifLoader", [](LocalGifLoader& loader, const engine::ComponentFields& fields) {
            // A missing field means "AssetReference". The comparison is exact, so "url" in lower
            // case throws instead of falling back to the default.
            const std::string type = fields.String("loadType", "AssetReference");
            if (type == "URL") {
                loader.loadType = GifLoadType::URL;
            } else if (type == "AssetReference") {
                loader.loadType = GifLoadType::AssetReference;
            } else {
                throw std::runtime_error("loadType must be \"AssetReference\" or \"URL\"");
            }
            // Both sources are read whatever the type is; LocalGifLoader::Start picks the one that
            // loadType selects.
            loader.gifToLoad.Key = fields.String("gifToLoad");
            loader.loadUrl = fields.String("loadUrl");
        });
    if (!registry.Contains("RawImage")) {
        registry.Register<engine::RawImage>(
            "RawImage", [](engine::RawImage& image, const engine::ComponentFields& fields) {
                // A template that gives no fields gets an untinted image that takes no raycasts,
                // so a preview lying over an item leaves the press to the item's button.
                image.SetColor(fields.Color("color", engine::Color::White()));
                image.SetRaycastTarget(fields.Bool("raycastTarget", false));
            });
    }
    // A button has no fields to read here, hence the empty callback. The registration still
    // matters, as it makes the name known to templates.
    if (!registry.Contains("Button")) {
        registry.Register<engine::Button>("Button",
                                          [](engine::Button&, const engine::ComponentFields&) {});
    }
}

// Nothing is built during this call. The scene step is appended to the scene's list, behind the
// steps already there, which is why the creation tools have to be set up first: their step creates
// the canvas that BuildObjects searches for.
void UseGifStickers(TrelkModule& module) {
    SceneDefinition& scene = module.DefineScene(std::string(TrelkConstants::CreationSceneName));
    scene.objects.push_back([](engine::Scene& /*scene*/) { BuildObjects(); });
    SetWiring(WiringSlot::CreationManagers, "gif stickers",
              []() -> std::unique_ptr<engine::Installer> {
                  return std::make_unique<GifStickersInstaller>();
              });
}

}  // namespace trelk
