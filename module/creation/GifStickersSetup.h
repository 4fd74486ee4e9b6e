#pragma once
// Puts the GIF stickers into the "Creation" scene (call before TrelkModule::Start, after the
// creation tools): a "GIFs" button on the creation tools' bar that opens the GIF placement view
// (view-graph event "ShowGifPlacementView"), and the screen canvas "GifStickers" with the view
// (built hidden; the flow graph's "GifPlacement" state shows it): its back button
// ("ShowCreationTools"), the open button, and the slide-up panel with its close button and the
// list's content root. The scene's catalogue learns the list item's components. The GIF players
// and the trending-sticker client are the platform's (IGifPlayers, IGiphyClient), bound by the
// composition.

#include "module/creation/GifPlacementView.h"

namespace engine {
class ComponentRegistry;
}

namespace trelk {

class TrelkModule;

inline constexpr const char* ShowGifPlacementViewEvent = "ShowGifPlacementView";

namespace GifStickerObjects {
inline constexpr const char* Canvas = "GifStickers";
inline constexpr const char* View = "GifPlacementView";
inline constexpr const char* ToolBarButton = "GifButton";
// Below View.
inline constexpr const char* BackButton = "BackButton";
inline constexpr const char* ShowGifsButton = "ShowGifsButton";
inline constexpr const char* Panel = "GifsDisplayPanel";
// Below Panel.
inline constexpr const char* HidePanelButton = "HideGifsPanelButton";
inline constexpr const char* Container = "GifsDisplayContainer";
// Below Container.
inline constexpr const char* ListContent = "GiphyListContent";
}  // namespace GifStickerObjects

// Registers "GiphyListItemLoader", "LocalGifLoader", "RawImage" and "Button" (unless known) for
// templates.
void RegisterGifStickerComponents(engine::ComponentRegistry& registry);

void UseGifStickers(TrelkModule& module);

}  // namespace trelk
