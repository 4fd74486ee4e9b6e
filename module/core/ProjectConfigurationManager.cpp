#include "module/core/ProjectConfigurationManager.h"

namespace trelk {

ProjectConfigurationManager::ProjectConfigurationManager(ProjectConfiguration current)
    : _current(std::move(current)), _previous(_instance) {
    _instance = this;
}

ProjectConfigurationManager::~ProjectConfigurationManager() {
    // Tests build several app-wide contexts one after another; restore the outer one.
    if (_instance == this) {
        _instance = _previous;
    }
}

}  // namespace trelk
