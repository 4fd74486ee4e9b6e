/*
 * Ties a flow graph's lifetime to the component by forwarding Awake and OnDestroy to the
 * initializer.
 */
#include "module/ui/InitViewGraphBehaviour.h"

#include "engine/assets/AssetCatalog.h"

namespace trelk {

void InitViewGraphBehaviour::Awake() {
    _initializer.InitGraph(engine::AssetCatalog::Current(), &GetTransform());
}

void InitViewGraphBehaviour::OnDestroy() {
    _initializer.Cleanup();
}

}  // namespace trelk
