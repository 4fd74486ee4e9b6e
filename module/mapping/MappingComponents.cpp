/*
 * Tells the asset catalogue's registry how to configure the mapping components from template
 * fields. Each registration pairs a type name with a function that copies values, with defaults
 * for absent ones, and turns named objects into component pointers, throwing when an object lacks
 * the wanted component. Pictures take a second, asynchronous path: a loader starts the catalogue
 * loads and a shared countdown runs the final callback, possibly long after configuration, so
 * those callbacks hold handles and check them before use.
 */
#include "module/mapping/MappingComponents.h"

#include "engine/animation/Animator.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/base/log.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UiImage.h"
#include "module/mapping/LineRendererScroll.h"
#include "module/mapping/Photosphere.h"
#include "module/mapping/PhotosphereAnimationController.h"
#include "module/mapping/PhotosphereAnimationEvents.h"
#include "module/mapping/PhotosphereRaycastListener.h"
#include "module/mapping/PhotosphereRaycasting.h"
#include "module/ui/UiTemplateComponents.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trelk {

namespace {

const engine::Logger MappingComponentsLog("MappingComponents");

// The component of type T on the object the field names; null when the field is absent.
template <typename T>
T* ComponentAt(const engine::ComponentFields& fields, std::string_view name) {
    engine::GameObject* object = fields.Object(name);
    if (object == nullptr) {
        return nullptr;
    }
    T* component = object->GetComponent<T>().Get();
    // An object that exists but lacks T is a template mistake, so it throws instead of passing for
    // an absent, optional field.
    if (component == nullptr) {
        throw std::runtime_error("\"" + std::string(name) + "\" names " + object->Name() +
                                 ", which has no " + std::string(typeid(T).name()));
    }
    return component;
}

// Unlike ComponentAt this has no error case of its own: an object that was found yields its
// transform, and an absent field yields null.
engine::Transform* TransformAt(const engine::ComponentFields& fields, std::string_view name) {
    engine::GameObject* object = fields.Object(name);
    return object != nullptr ? &object->GetTransform() : nullptr;
}

using Sprites = std::vector<std::shared_ptr<engine::Sprite>>;

// Loads the catalogue's sprites under `keys` and calls `done` on the main thread once every load
// has ended, with the sprites in the keys' order: null for an empty key, and for a failed load
// (with a warning). The catalogue's holds are given back at once; the sprites live on with
// whoever keeps them.
void LoadSprites(engine::AssetCatalog& catalog, const std::vector<std::string>& keys,
                 std::function<void(const Sprites&)> done) {
    // State shared by the callbacks of one LoadSprites call. Each holds a shared pointer to it, so
    // it outlives the function and goes away with the last of them.
    struct Loading {
        Sprites sprites;
        std::size_t waiting = 0;
        std::function<void(const Sprites&)> done;
    };
    auto loading = std::make_shared<Loading>();
    // Sized up front so that each load can write its own slot by index, whatever order the loads
    // end in. A slot nobody writes stays null, which is how an empty key or a failed load shows.
    loading->sprites.resize(keys.size());
    loading->waiting = keys.size() + 1;
    loading->done = std::move(done);
    // Counts one ending and runs `done` at zero. With 3 keys the counter starts at 4, and three
    // keys plus the closing call at the end bring it to 0. The plain decrement has no lock, so
    // completions must arrive on one thread.
    auto arrived = [loading] {
        if (--loading->waiting == 0) {
            loading->done(loading->sprites);
        }
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // An empty key must still count as ended, or the counter would never reach zero and `done`
        // would never run.
        if (keys[i].empty()) {
            arrived();
            continue;
        }
        catalog.LoadAsset<engine::Sprite>(keys[i]).Completed(
            [loading, arrived, i](const engine::AssetOperation<std::shared_ptr<engine::Sprite>>& op) {
                if (op.Succeeded()) {
                    loading->sprites[i] = op.Result();
                } else {
                    MappingComponentsLog.Warning("A photosphere picture is missing: {}",
                                                 op.Error());
                }
                // Released only after the shared pointer has been copied into its slot, so the
                // sprite has another owner by then. Failed operations are released too.
                engine::AssetCatalog::ReleaseToOrigin(op);
                // Comes last because it may run `done`, which reads the slot filled above.
                arrived();
            });
    }
    // The count starts one above the keys, so that loads answered at once cannot finish it
    // before every load has been asked for.
    arrived();
}

// The indicator's pictures: its ring, and the disc that fills radially from the top as the gaze
// fills it (the fill-complete picture replaces it once full). The images stay hidden until their
// pictures are in, so a missing picture never shows as a plain square.
void LoadIndicatorPictures(engine::AssetCatalog& catalog, PhotosphereRaycastListener& listener,
                           const engine::ComponentFields& fields) {
    engine::UiImage* filling = ComponentAt<engine::UiImage>(fields, "_fillingImage");
    engine::UiImage* indicator = ComponentAt<engine::UiImage>(fields, "_indicatorImage");
    // One image is enough to go on; with neither, no picture is requested and the listener gets no
    // SetImages call from here.
    if (filling == nullptr && indicator == nullptr) {
        return;
    }
    // The fill setup needs no picture, so it is done at once. Amount 0 keeps the disc empty when
    // its picture arrives and the image is enabled.
    if (filling != nullptr) {
        filling->SetType(engine::ImageType::Filled);
        filling->SetFillMethod(engine::FillMethod::Radial360);
        filling->SetFillOrigin(static_cast<int>(engine::RadialOrigin::Top));
        filling->SetFillAmount(0.0f);
    }
    // The order of the keys fixes the indexes in the callback: 0 is the ring, 1 the filling disc,
    // 2 the fill-complete picture. The field strings are read now, since the callback may run
    // after `fields` is gone, and the listener and images are captured as handles because they may
    // be destroyed before the loads end.
    LoadSprites(catalog,
                {fields.String("_indicatorSprite"), fields.String("_fillingSprite"),
                 fields.String("_fillCompleteSprite")},
                [self = engine::Handle<PhotosphereRaycastListener>(&listener),
                 filling = engine::Handle<engine::UiImage>(filling),
                 indicator = engine::Handle<engine::UiImage>(indicator)](const Sprites& sprites) {
                    if (!self) {
                        return;
                    }
                    // Each image is enabled only together with its own picture, so one failed load
                    // does not hold back the other image.
                    if (indicator && sprites[0]) {
                        indicator->SetSprite(sprites[0]);
                        indicator->SetEnabled(true);
                    }
                    if (filling && sprites[1]) {
                        filling->SetSprite(sprites[1]);
                        filling->SetEnabled(true);
                    }
                    // Reached even when loads failed, so the listener can be handed a null image
                    // or a null fill-complete sprite.
                    self->SetImages(filling.Get(), indicator.Get(), sprites[2]);
                });
}

// The guide line's chevrons, tiled along the line (the scroll moves their offset).
void LoadGuideLinePicture(engine::AssetCatalog& catalog, LineRendererScroll& scroll,
                          const std::string& key) {
    // Without a key there is nothing to load, and the line's material and texture mode stay as the
    // template made them.
    if (key.empty()) {
        return;
    }
    LoadSprites(catalog, {key},
                [self = engine::Handle<LineRendererScroll>(&scroll)](const Sprites& sprites) {
                    if (!self || !sprites[0]) {
                        return;
                    }
                    // The scroll offers no accessor for its renderer, so the callback searches for
                    // it the same way the scroll's Awake does.
                    engine::Handle<engine::LineRenderer> line =
                        self->GetGameObject().GetComponentInChildren<engine::LineRenderer>(true);
                    if (!line || !line->SharedMaterial()) {
                        MappingComponentsLog.Warning(
                            "The guide line has no line renderer to take its picture");
                        return;
                    }
                    // Set on the shared material, the same one whose offset
                    // LineRendererScroll::Update shifts, so the picture and the scrolling meet
                    // there.
                    line->SharedMaterial()->SetMainTexture(sprites[0]->GetTexture());
                    line->SetTextureMode(engine::LineTextureMode::Tile);
                });
}

}  // namespace

// The functions for the raycast listener and the guide line keep a reference to `catalog` for
// their later picture loads, so the catalogue must outlive every use of these registrations.
void RegisterMappingComponents(engine::AssetCatalog& catalog) {
    engine::ComponentRegistry& registry = catalog.Components();
    // The indicators' pictures lie on world-space canvases.
    RegisterUiTemplateComponents(registry);
    registry.Register<Photosphere>(
        "Photosphere", [](Photosphere& photosphere, const engine::ComponentFields& fields) {
            // The fallbacks repeat the member defaults in Photosphere.h, so a template without
            // these fields gives the same placement as a bare component. Change both places
            // together.
            photosphere.SetPlacement(fields.Float("_percentageBetweenCanvasAndCamera", 0.75f),
                                     fields.Float("_minDistanceFromCameraInMeters", 0.25f),
                                     fields.Float("_maxDistanceFromCameraInMeters", 5.0f));
        });
    registry.Register<PhotosphereRaycasting>(
        "PhotosphereRaycasting",
        [](PhotosphereRaycasting& raycasting, const engine::ComponentFields& fields) {
            raycasting.FillingTime = fields.Float("FillingTime", 0.25f);
            raycasting.FacingAngle = fields.Float("FacingAngle", 40.0f);
            // An absent field leaves the raycasting's own layer setting alone. An unknown name
            // throws, because shifting by a negative index below would be undefined behaviour.
            if (fields.Has("_photosphereLayer")) {
                const std::string layer = fields.String("_photosphereLayer");
                const int index = engine::LayerMask::NameToLayer(layer);
                if (index < 0) {
                    throw std::runtime_error("\"_photosphereLayer\" names no layer: " + layer);
                }
                // Turns a layer index into a one-bit mask: index 8 gives 256.
                raycasting.SetPhotosphereLayer(1 << index);
            }
            std::vector<engine::Handle<PhotosphereRaycastListener>> listeners;
            // The template's order, first, right, left, is kept in the list.
            // PhotosphereAnimationController assumes the same sequence when it maps discovery
            // counts to sides.
            for (engine::GameObject* object : fields.Objects("_raycastListeners")) {
                engine::Handle<PhotosphereRaycastListener> listener =
                    object->GetComponent<PhotosphereRaycastListener>();
                // Throws before SetRaycastListeners is reached, so a partly filled list is never
                // installed.
                if (!listener) {
                    throw std::runtime_error("\"_raycastListeners\" names " + object->Name() +
                                             ", which has no PhotosphereRaycastListener");
                }
                listeners.push_back(listener);
            }
            raycasting.SetRaycastListeners(std::move(listeners));
        });
    registry.Register<PhotosphereRaycastListener>(
        "PhotosphereRaycastListener",
        [&catalog](PhotosphereRaycastListener& listener, const engine::ComponentFields& fields) {
            // Off unless the template says otherwise; the animation controller switches on the
            // right and left colliders when their turn comes.
            listener.SetBoxColliderEnabledAtStart(fields.Bool("_boxColliderEnabled", false));
            LoadIndicatorPictures(catalog, listener, fields);
        });
    registry.Register<PhotosphereAnimationController>(
        "PhotosphereAnimationController",
        [](PhotosphereAnimationController& controller, const engine::ComponentFields& fields) {
            controller.SetAnimators(ComponentAt<engine::Animator>(fields, "_leftCube"),
                                    ComponentAt<engine::Animator>(fields, "_rightCube"),
                                    ComponentAt<engine::Animator>(fields, "_leftArrowAnimator"),
                                    ComponentAt<engine::Animator>(fields, "_rightArrowAnimator"));
            // Either may be null: the controller's Awake then looks for a listener below the
            // matching cube.
            controller.SetFillingListeners(
                ComponentAt<PhotosphereRaycastListener>(fields, "_leftFillingListener"),
                ComponentAt<PhotosphereRaycastListener>(fields, "_rightFillingListener"));
        });
    registry.Register<PhotosphereAnimationEvents>(
        "PhotosphereAnimationEvents",
        [](PhotosphereAnimationEvents& events, const engine::ComponentFields& fields) {
            events.SetCubes(ComponentAt<engine::Animator>(fields, "_leftCube"),
                            ComponentAt<engine::Animator>(fields, "_rightCube"));
        });
    registry.Register<LineRendererScroll>(
        "LineRendererScroll",
        [&catalog](LineRendererScroll& line, const engine::ComponentFields& fields) {
            line.SetMaxVertex(fields.Int("_maxVertex", 12));
            line.SetSpeed(fields.Float("_speed", 0.5f));
            line.SetControlPoints(TransformAt(fields, "_point1"), TransformAt(fields, "_point2"),
                                  TransformAt(fields, "_point3"));
            LoadGuideLinePicture(catalog, line, fields.String("_texture"));
        });
    // Takes no registry: the animation-event methods are registered apart from the component types
    // above.
    PhotosphereAnimationEvents::RegisterEventMethods();
}

}  // namespace trelk
