#include "module/ui/InitViewGraphBehaviour.h"

#include "engine/assets/AssetCatalog.h"
#include "engine/di/Resolver.h"

namespace trelk {

void InitViewGraphBehaviour::Inject(engine::Resolver& resolver) {
    _initializer.InitGraph(resolver.TryResolve<engine::AssetCatalog>(), &transform());
}

void InitViewGraphBehaviour::OnDestroy() {
    _initializer.Cleanup();
}

}  // namespace trelk
