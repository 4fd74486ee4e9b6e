#pragma once
// The device location's place in the core's wiring: LocationServiceManager in the app-wide
// context (WiringSlot::AppLocation), on the phone's location and permission services.

namespace trelk {

// Adds the location installer to the core's wiring; safe to call more than once.
void UseLocation();

}  // namespace trelk
