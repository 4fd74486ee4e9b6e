#pragma once
// The capture subsystem's place in the core's wiring: ScreenshotManager in the app-wide context
// (WiringSlot::AppCapture), on the phone's gallery and share sheet when it has them.

namespace trelk {

// Adds the media subsystem's installers to the core's wiring; safe to call more than once.
void UseMedia();

}  // namespace trelk
