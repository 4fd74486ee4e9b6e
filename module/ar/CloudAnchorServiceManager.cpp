/*
 * Takes three references from the resolver and keeps them for the getters; TryResolve lets the
 * anchor manager stay null, while the other two go through Resolve.
 */
#include "module/ar/CloudAnchorServiceManager.h"

#include "engine/di/Resolver.h"
#include "module/core/INativeAPIManager.h"
#include "module/networking/NetworkingManager.h"
#include "platform/ar/ArAnchorManager.h"

namespace trelk {

void CloudAnchorServiceManager::Inject(engine::Resolver& resolver) {
    _networkingManager = &resolver.Resolve<NetworkingManager>();
    _anchorManager = resolver.TryResolve<platform::ArAnchorManager>();
    _nativeApiManager = &resolver.Resolve<INativeAPIManager>();
}

}  // namespace trelk
