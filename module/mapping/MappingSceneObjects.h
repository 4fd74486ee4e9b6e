#pragma once
// What the photosphere puts into the "Creation" scene: the screen canvas "Photosphere" with the
// sweep's view (its hint, the help button and the skip button, which fades in later) and the
// capture hint view (the capture button and the flash). Both views are built hidden; the scene's
// flow graph shows them. Names below are what the flow graph, runners and tests use.

namespace trelk::MappingObjects {

inline constexpr const char* Canvas = "Photosphere";
inline constexpr const char* CaptureView = "PhotosphereCaptureView";
// Below CaptureView.
inline constexpr const char* SkipButton = "SkipPhotosphereButton";
inline constexpr const char* HelpButton = "PhotosphereHelpButton";
inline constexpr const char* CaptureHintView = "CaptureHintView";
// Below CaptureHintView.
inline constexpr const char* CaptureButton = "CaptureButton";
inline constexpr const char* Flash = "Flash";

// Builds them into the scene being loaded (a scene definition's objects step).
void Build();

}  // namespace trelk::MappingObjects
