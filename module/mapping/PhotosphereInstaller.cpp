/*
 * Binds the photosphere through a factory that builds it from a catalogue template. The factory
 * prepares the layer and the component types, instantiates the template, checks its root, hides
 * the instance and passes the signal bus on. A failure in one of these steps leaves as an
 * exception, so no half-built system is bound.
 */
#include "module/mapping/PhotosphereInstaller.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/di/DiContext.h"
#include "engine/di/SignalBus.h"
#include "engine/physics/LayerMask.h"
#include "engine/scene/GameObject.h"
#include "module/mapping/MappingComponents.h"
#include "module/mapping/Photosphere.h"
#include "module/mapping/PhotosphereRaycasting.h"

#include <stdexcept>
#include <string>

namespace trelk {

void PhotosphereInstaller::RegisterLayer() {
    const std::string current = engine::LayerMask::LayerToName(PhotosphereLayerIndex);
    // Finding the name already in place is a normal result, so the factory can run again in the
    // same process.
    if (current == PhotosphereLayerName) {
        return;
    }
    if (!current.empty()) {
        throw std::logic_error("PhotosphereInstaller: layer " +
                               std::to_string(PhotosphereLayerIndex) + " is already named '" +
                               current + "', not '" + std::string(PhotosphereLayerName) + "'");
    }
    engine::Layers::SetName(PhotosphereLayerIndex, std::string(PhotosphereLayerName));
}

void PhotosphereInstaller::InstallBindings(engine::DiContext& context) {
    // The key is copied into the lambda, so the factory does not depend on the installer still
    // existing when it runs.
    context.BindSingle<Photosphere, IMappingSystem>(
        [key = _mappingSystemTemplate.Key](engine::Resolver& resolver) -> Photosphere* {
            RegisterLayer();
            engine::AssetCatalog& catalog = resolver.Resolve<engine::AssetCatalog>();
            // Has to come before the template is instantiated, which needs the component types to
            // be known.
            RegisterMappingComponents(catalog);
            engine::Handle<engine::GameObject> instance = catalog.InstantiateNow(key);
            Photosphere* photosphere = instance->GetComponent<Photosphere>().Get();
            if (photosphere == nullptr) {
                // Destroyed before throwing, so a bad template leaves no stray object in the
                // scene.
                engine::Object::Destroy(instance.Get());
                throw std::runtime_error("the mapping-system template \"" + key +
                                         "\" has no Photosphere on its root");
            }
            // Created hidden: the template's root is inactive until the first Setup.
            instance->SetActive(false);
            if (PhotosphereRaycasting* raycasting = photosphere->Raycasting()) {
                raycasting->SetSignalBus(&resolver.Resolve<engine::SignalBus>());
            }
            return photosphere;
        });
}

}  // namespace trelk
