/*
 * Hands a resolver to the injectable components below one object, or below each root of a scene in
 * turn, by way of the same per-object function.
 */
#include "engine/di/InjectGameObject.h"

#include "engine/di/IInjectable.h"
#include "engine/di/Resolver.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace engine {

void InjectGameObject(Resolver& resolver, GameObject& gameObject) {
    const auto injectables = gameObject.GetComponentsInChildren<IInjectable>(true);
    for (const auto& injectable : injectables) {
        // Looked up just before use, since an earlier Inject may have destroyed this target.
        if (IInjectable* target = injectable.Get()) {
            target->Inject(resolver);
        }
    }
}

void InjectScene(Resolver& resolver, Scene& scene) {
    for (const auto& root : scene.GetRootGameObjects()) {
        if (GameObject* object = root.Get()) {
            InjectGameObject(resolver, *object);
        }
    }
}

}  // namespace engine
