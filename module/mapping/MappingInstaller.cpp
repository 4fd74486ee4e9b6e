#include "module/mapping/MappingInstaller.h"

#include "module/core/TrelkModule.h"
#include "module/core/WiringSlots.h"
#include "module/mapping/PhotosphereInstaller.h"

#include <memory>

namespace trelk {

void UseMappingWiring() {
    SetWiring(WiringSlot::CreationManagers, "photosphere",
              [] { return std::make_unique<PhotosphereInstaller>(); });
}

void UseMapping(TrelkModule& /*module*/) {
    UseMappingWiring();
}

}  // namespace trelk
