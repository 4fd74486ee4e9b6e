/*
 * Connects the AR classes to the dependency contexts and scenes. UseAr registers factories for the
 * installers and adds object builders to the two AR scenes. Each installer then binds recipes in
 * its context, and a recipe fetches what it needs from the resolver when its service is made.
 * Session managers come through TryResolve and may be null, whereas Resolve marks what a service
 * cannot do without.
 */
#include "module/ar/ArInstallers.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/di/DiContext.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"
#include "module/analytics/ArAnalyticsManager.h"
#include "module/ar/ARContentPlacement.h"
#include "module/ar/ARCreationManager.h"
#include "module/ar/ARFocalTarget.h"
#include "module/ar/ARPlaneFocusManager.h"
#include "module/ar/ArSceneContent.h"
#include "module/ar/ArSessionHelper.h"
#include "module/ar/CloudAnchorServiceManager.h"
#include "module/ar/CloudAnchorsInstaller.h"
#include "module/ar/SurfaceCreationPrototypeInstaller.h"
#include "module/core/AppController.h"
#include "module/core/CameraManager.h"
#include "module/core/Settings.h"
#include "module/core/TrelkConstants.h"
#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "platform/ar/ArAnchorManager.h"
#include "platform/ar/ArPlaneManager.h"
#include "platform/ar/ArPointCloudManager.h"
#include "platform/ar/ArRaycastManager.h"
#include "platform/ar/ArSession.h"

namespace trelk {

void ArSystemsInstaller::InstallBindings(engine::DiContext& context) {
    // One object answers to both types, so a reset asked for through IArSessionReset reaches the
    // same helper the scene uses.
    context.BindSingle<ArSessionHelper, IArSessionReset>([](engine::Resolver& resolver) {
        return std::make_unique<ArSessionHelper>(
            resolver.TryResolve<platform::ArPointCloudManager>(),
            resolver.TryResolve<platform::ArPlaneManager>(),
            resolver.TryResolve<platform::ArRaycastManager>(),
            resolver.TryResolve<platform::ArAnchorManager>(),
            resolver.TryResolve<platform::ArSession>());
    });
    // The templates need the catalogue, so that is required; a scene lacking either manager still
    // gets this object, and only that manager's visual is left out.
    context.BindSingle<ArSceneContent>([](engine::Resolver& resolver) {
        return std::make_unique<ArSceneContent>(
            resolver.Resolve<engine::AssetCatalog>(),
            resolver.TryResolve<platform::ArPlaneManager>(),
            resolver.TryResolve<platform::ArPointCloudManager>());
    });
}

// The reticle is looked up while bindings are installed, so the scene's objects must exist before
// this runs.
void BindReticleAndPlacement(engine::DiContext& context) {
    // Placed by the scene's objects; a scene built without it has no reticle.
    if (engine::World* world = engine::World::Current()) {
        if (ARFocalTarget* target = world->FindObjectOfType<ARFocalTarget>(true).Get()) {
            context.BindInstance<ARFocalTarget>(*target);
        }
    }
    // Bound even when no reticle was found; the placement then gets null in its place.
    context.BindSingle<ARContentPlacement>([](engine::Resolver& resolver) {
        return std::make_unique<ARContentPlacement>(
            resolver.TryResolve<ARFocalTarget>(), resolver.Resolve<ArSessionHelper>(),
            resolver.Resolve<CameraManager>(), resolver.Resolve<engine::AssetCatalog>());
    });
}

void CreationArSystemsInstaller::InstallBindings(engine::DiContext& context) {
    BindReticleAndPlacement(context);
    context.BindSingle<ARPlaneFocusManager>(engine::Deps<ArSessionHelper>{});
}

void ArCreationManagersInstaller::InstallBindings(engine::DiContext& context) {
    // The helper bound by ArSystemsInstaller must be reachable from this context; the reticle from
    // BindReticleAndPlacement is optional and arrives as null when absent.
    context.BindSingle<ARCreationManager>([](engine::Resolver& resolver) {
        return std::make_unique<ARCreationManager>(
            resolver.Resolve<engine::SignalBus>(), resolver.TryResolve<platform::ArPlaneManager>(),
            resolver.TryResolve<platform::ArPointCloudManager>(), resolver.Resolve<AppController>(),
            resolver.Resolve<ArSessionHelper>(), resolver.TryResolve<ARFocalTarget>(),
            resolver.Resolve<ARCreationManagerSettings>(), resolver.Resolve<ArAnalyticsManager>(),
            resolver.Resolve<CameraManager>());
    });
}

void UseArWiring() {
    // Each slot is given a factory rather than an installer, so every call of it yields a fresh
    // one.
    SetWiring(WiringSlot::ArSystems, "ar session",
              [] { return std::make_unique<ArSystemsInstaller>(); });
    SetWiring(WiringSlot::CreationArSystems, "creation surface",
              [] { return std::make_unique<CreationArSystemsInstaller>(); });
    SetWiring(WiringSlot::CreationManagers, "ar creation manager",
              [] { return std::make_unique<ArCreationManagersInstaller>(); });
    // The cloud anchor client and PersistentCloudAnchorsManager, in every AR scene.
    UseCloudAnchorsWiring();
}

void BuildArSceneObjects(bool creation) {
    engine::GameObject::Create(ArObjects::CloudAnchorService)
        ->AddComponent<CloudAnchorServiceManager>();
    if (creation) {
        engine::GameObject::Create(ArObjects::FocalTarget)->AddComponent<ARFocalTarget>();
    }
}

void UseAr(TrelkModule& module) {
    UseArWiring();
    for (const std::string_view name :
         {TrelkConstants::CreationSceneName, TrelkConstants::DiscoverySceneName}) {
        // Worked out per scene and captured by value, because the stored callback can run after
        // this loop has moved on. Creation yields true and so both objects; Discovery yields false
        // and just the anchor service.
        const bool creation = name == TrelkConstants::CreationSceneName;
        module.DefineScene(std::string(name)).objects.push_back([creation](engine::Scene&) {
            BuildArSceneObjects(creation);
        });
    }
    UseSurfaceCreationPrototype(module);
}

}  // namespace trelk
