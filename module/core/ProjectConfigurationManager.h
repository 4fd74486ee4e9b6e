#pragma once
// Holds the project configuration (deployment target) the module runs against. One lives in the
// app-wide context, which owns it; `Instance` reaches it from code that is not injected.

#include "engine/base/CurrentInstance.h"
#include "module/core/Settings.h"

namespace trelk {

class ProjectConfigurationManager {
public:
    explicit ProjectConfigurationManager(ProjectConfiguration current = {});
    ~ProjectConfigurationManager();
    ProjectConfigurationManager(const ProjectConfigurationManager&) = delete;
    ProjectConfigurationManager& operator=(const ProjectConfigurationManager&) = delete;

    [[nodiscard]] const ProjectConfiguration& CurrentConfiguration() const { return _current; }
    void SetCurrentConfiguration(ProjectConfiguration configuration) {
        _current = std::move(configuration);
    }

    // The manager created last and still alive; null before one exists. Main thread only.
    [[nodiscard]] static ProjectConfigurationManager* Instance() {
        return engine::CurrentInstance<ProjectConfigurationManager>::Get();
    }

private:
    ProjectConfiguration _current;
    engine::CurrentInstance<ProjectConfigurationManager> _currentInstance;
};

}  // namespace trelk
