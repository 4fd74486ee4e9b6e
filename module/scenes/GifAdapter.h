#pragma once
// The GIF adapter's place in the core's wiring (app-wide, WiringSlot::AppCapture): the named GIF
// players (IGifPlayers) on the giflib player, fetching through the REST client's download client,
// the GifPlayer's name in the catalogue's registry for templates, and the trending-sticker client
// (IGiphyClient) with the module's GIPHY settings. An empty base address in the settings means
// the backend's own stand-in: the configuration's server address + "/giphy/v1/" (the devserver
// serves it).

namespace trelk {

class TrelkModule;

// Reads the module's settings now; call before TrelkModule::Start.
void UseGifAdapter(const TrelkModule& module);

}  // namespace trelk
