#pragma once
// Gives scene components their collaborators: every component that implements IInjectable gets
// Inject(resolver), for an object and all its descendants, inactive ones included (a component
// must be wired before its object is first activated). Order: the object's components in the
// order they were added, then its children depth first, in sibling order. The components are
// collected before the first Inject, so ones that an Inject adds are not injected by this call,
// and ones it destroys at once are skipped. An exception from an Inject (a MissingBindingError)
// travels to the caller; components after it are not injected. Main thread only.

#include "engine/di/Fwd.h"
#include "engine/scene/Fwd.h"

namespace engine {

void InjectGameObject(Resolver& resolver, GameObject& gameObject);

// Every root object of the scene, in hierarchy order, as InjectGameObject.
void InjectScene(Resolver& resolver, Scene& scene);

}  // namespace engine
