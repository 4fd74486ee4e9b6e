#pragma once
// Publishing's place in the module (call UsePublishing after UseViewShell, before the module
// starts):
//   - among the creation scene's managers: PublishingManager and ARPublishingManager;
//   - the creation scene's objects: the done button just above the right end of the creation
//     tools' bar (call UsePublishing after UseCreationTools; without the tools view it goes into
//     the bottom right corner of a screen canvas "Publishing"), and the "HostFailurePopup" and
//     "PublishFailurePopup" in the view shell's popup database.

#include "engine/di/Installer.h"

namespace trelk {

class TrelkModule;

class PublishingInstaller final : public engine::Installer {
public:
    void InstallBindings(engine::DiContext& context) override;
};

void UsePublishing(TrelkModule& module);
// The wiring part of UsePublishing alone (tests that build their own contexts).
void UsePublishingWiring();
// The objects part: what UsePublishing adds to the creation scene (the view shell's popup database
// must exist; without one the popups get a database of their own under the canvas).
void BuildPublishingObjects();

namespace PublishingObjects {
inline constexpr const char* Canvas = "Publishing";
inline constexpr const char* DoneButton = "CreationDoneButton";
}  // namespace PublishingObjects

}  // namespace trelk
