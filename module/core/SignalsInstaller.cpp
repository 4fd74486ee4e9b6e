/*
 * Declares the signals on the injected bus, leaving the context untouched.
 */
#include "module/core/SignalsInstaller.h"

namespace trelk {

void SignalsInstaller::InstallBindings(engine::DiContext& /*context*/) {
    Install(_bus);
}

}  // namespace trelk
