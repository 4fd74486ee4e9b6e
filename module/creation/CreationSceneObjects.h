#pragma once
// What the creation tools put into the "Creation" scene: the screen canvas "CreationTools" with
// the drag proxy (behind everything, over the whole screen), the scanning view, the first-time
// onboarding pager, the creation tools view with its tool bar and the trash can, the text input
// view (with its refusal popup) and the text tool view (font button, colour palette). Views are
// built hidden; the scene's flow graph shows them. Names below are what the flow graph, runners
// and tests use to find the pieces.

namespace trelk::CreationObjects {

inline constexpr const char* Canvas = "CreationTools";
inline constexpr const char* DragProxy = "DragProxy";
inline constexpr const char* ScanningView = "CreationScanningView";
inline constexpr const char* FirstTimeScanningView = "FirstTimeScanningView";
inline constexpr const char* ToolsView = "CreationToolsView";
// The text input (opened by the tool bar's text button) and the text tool (font and palette).
inline constexpr const char* TextInputView = "TextToolInputView";
inline constexpr const char* TextToolView = "TextToolView";
// Below TextToolView.
inline constexpr const char* FontButton = "FontButton";
inline constexpr const char* ColorPalette = "ColorPalette";
// The sticker menu (shown by the graph on ShowStickerMenu): "StickerMenu" below it holds the
// menu, its "Tabs" (one "Tab" + theme per theme) and "ContentPanel/StickerList".
inline constexpr const char* StickerMenuView = "StickerMenuView";
// The template free-placement view (opened by TemplatePlacementButton where the project allows).
inline constexpr const char* TemplatePlacementView = "TemplateFreePlacementView";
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
