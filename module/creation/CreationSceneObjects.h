#pragma once
// What the creation tools put into the "Creation" scene: the screen canvas "CreationTools" with
// the drag proxy (behind everything, over the whole screen), the scanning view, the first-time
// onboarding pager, and the creation tools view with its tool bar and the trash can. Views are
// built hidden; the scene's flow graph shows them. Names below are what the flow graph, runners
// and tests use to find the pieces.

namespace trelk::CreationObjects {

inline constexpr const char* Canvas = "CreationTools";
inline constexpr const char* DragProxy = "DragProxy";
inline constexpr const char* ScanningView = "CreationScanningView";
inline constexpr const char* FirstTimeScanningView = "FirstTimeScanningView";
inline constexpr const char* ToolsView = "CreationToolsView";
// Below ToolsView.
inline constexpr const char* ToolBar = "ToolBar";
inline constexpr const char* TrashCan = "TrashCan";
// Below ToolBar.
inline constexpr const char* StickerMenuButton = "StickerMenuButton";
inline constexpr const char* TextButton = "TextButton";
inline constexpr const char* ImportPhotoButton = "ImportPhotoButton";
inline constexpr const char* TemplatePlacementButton = "TemplatePlacementButton";

// Builds them into the scene being loaded (a scene definition's objects step).
void Build();

}  // namespace trelk::CreationObjects
