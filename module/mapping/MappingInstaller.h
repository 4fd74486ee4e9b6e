#pragma once
// The photosphere's place in the module (call UseMapping before UsePublishing, before the module
// starts): among the creation scene's managers, the mapping system (PhotosphereInstaller); among
// its objects, the sweep's view and the capture hint view (MappingSceneObjects.h).

namespace trelk {

class TrelkModule;

void UseMapping(TrelkModule& module);
// The wiring part of UseMapping alone (tests that build their own contexts).
void UseMappingWiring();

}  // namespace trelk
