#pragma once
// The template buttons' place in the core's wiring: in "Creation" (WiringSlot::CreationManagers)
// the catalogue learns the components that the pack's button templates name, so that the
// free-placement view's panel can make its buttons.

namespace trelk {

// Adds the installer to the core's wiring; safe to call more than once.
void UseTemplateContentTools();

}  // namespace trelk
