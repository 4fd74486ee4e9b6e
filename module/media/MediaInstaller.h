#pragma once
// The capture subsystem's place in the core's wiring: ScreenshotManager and VideoRecorder in the
// app-wide context (WiringSlot::AppCapture), on the phone's gallery, share sheet, encoder and
// movie player when it has them; PhotosphereVideoRecorder in "Creation", after its other
// managers. The video view of the AR scenes is UseVideoPlayback (VideoPlayerInstaller.h).

namespace trelk {

// Adds the media subsystem's installers to the core's wiring; safe to call more than once.
void UseMedia();

}  // namespace trelk
