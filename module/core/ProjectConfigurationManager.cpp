#include "module/core/ProjectConfigurationManager.h"

namespace trelk {

ProjectConfigurationManager::ProjectConfigurationManager(ProjectConfiguration current)
    : _current(std::move(current)) {
    _currentInstance.Enter(this);
}

ProjectConfigurationManager::~ProjectConfigurationManager() {
    // Tests build several app-wide contexts one after another: the outer one is found again.
    _currentInstance.Leave();
}

}  // namespace trelk
