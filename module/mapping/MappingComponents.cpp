#include "module/mapping/MappingComponents.h"

#include "engine/animation/Animator.h"
#include "engine/assets/AssetCatalog.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/physics/LayerMask.h"
#include "engine/scene/GameObject.h"
#include "module/mapping/LineRendererScroll.h"
#include "module/mapping/Photosphere.h"
#include "module/mapping/PhotosphereAnimationController.h"
#include "module/mapping/PhotosphereAnimationEvents.h"
#include "module/mapping/PhotosphereRaycastListener.h"
#include "module/mapping/PhotosphereRaycasting.h"

#include <stdexcept>
#include <string>

namespace trelk {

namespace {

// The component of type T on the object the field names; null when the field is absent.
template <typename T>
T* ComponentAt(const engine::ComponentFields& fields, std::string_view name) {
    engine::GameObject* object = fields.Object(name);
    if (object == nullptr) {
        return nullptr;
    }
    T* component = object->GetComponent<T>().Get();
    if (component == nullptr) {
        throw std::runtime_error("\"" + std::string(name) + "\" names " + object->Name() +
                                 ", which has no " + std::string(typeid(T).name()));
    }
    return component;
}

engine::Transform* TransformAt(const engine::ComponentFields& fields, std::string_view name) {
    engine::GameObject* object = fields.Object(name);
    return object != nullptr ? &object->GetTransform() : nullptr;
}

}  // namespace

void RegisterMappingComponents(engine::AssetCatalog& catalog) {
    engine::ComponentRegistry& registry = catalog.Components();
    registry.Register<Photosphere>(
        "Photosphere", [](Photosphere& photosphere, const engine::ComponentFields& fields) {
            photosphere.SetPlacement(fields.Float("_percentageBetweenCanvasAndCamera", 0.75f),
                                     fields.Float("_minDistanceFromCameraInMeters", 0.25f),
                                     fields.Float("_maxDistanceFromCameraInMeters", 5.0f));
        });
    registry.Register<PhotosphereRaycasting>(
        "PhotosphereRaycasting",
        [](PhotosphereRaycasting& raycasting, const engine::ComponentFields& fields) {
            raycasting.FillingTime = fields.Float("FillingTime", 0.25f);
            raycasting.FacingAngle = fields.Float("FacingAngle", 40.0f);
            if (fields.Has("_photosphereLayer")) {
                const std::string layer = fields.String("_photosphereLayer");
                const int index = engine::LayerMask::NameToLayer(layer);
                if (index < 0) {
                    throw std::runtime_error("\"_photosphereLayer\" names no layer: " + layer);
                }
                raycasting.SetPhotosphereLayer(1 << index);
            }
            std::vector<engine::Handle<PhotosphereRaycastListener>> listeners;
            for (engine::GameObject* object : fields.Objects("_raycastListeners")) {
                engine::Handle<PhotosphereRaycastListener> listener =
                    object->GetComponent<PhotosphereRaycastListener>();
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
        [](PhotosphereRaycastListener& listener, const engine::ComponentFields& fields) {
            listener.SetBoxColliderEnabledAtStart(fields.Bool("_boxColliderEnabled", false));
        });
    registry.Register<PhotosphereAnimationController>(
        "PhotosphereAnimationController",
        [](PhotosphereAnimationController& controller, const engine::ComponentFields& fields) {
            controller.SetAnimators(ComponentAt<engine::Animator>(fields, "_leftCube"),
                                    ComponentAt<engine::Animator>(fields, "_rightCube"),
                                    ComponentAt<engine::Animator>(fields, "_leftArrowAnimator"),
                                    ComponentAt<engine::Animator>(fields, "_rightArrowAnimator"));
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
        "LineRendererScroll", [](LineRendererScroll& line, const engine::ComponentFields& fields) {
            line.SetMaxVertex(fields.Int("_maxVertex", 12));
            line.SetSpeed(fields.Float("_speed", 0.5f));
            line.SetControlPoints(TransformAt(fields, "_point1"), TransformAt(fields, "_point2"),
                                  TransformAt(fields, "_point3"));
        });
    PhotosphereAnimationEvents::RegisterEventMethods();
}

}  // namespace trelk
