#pragma once
// Registers the content system's components with the asset catalogue's registry, under their
// class names, with the template fields each reads:
//   TrelkContentSystem                      -
//   TrelkStickerSpriteStickerObject         "stickerRenderer": path of the SpriteRenderer object
//   TrelkStickerImportedImageStickerObject  "stickerRenderer"
//   TrelkTextStickerObject                  "textComponent": path of the TextRenderer object,
//                                           "colliderScaleFactor" (1.2), "fallbackFont" (a key)
//   TrelkTemplateStickerObject              -
//   StickerVideoPlayer                      "videoRenderer": path of the video surface
//   TestTrelkRecreationController           "sprayDataJson", "sprayId", "offset"
//   TestNewTrelkGenerationSystemController  -
// and, unless something registered them already, the renderers the content templates use:
//   SpriteRenderer  "color", "sortingOrder"
//   TextRenderer    "text", "fontSize", "rectSize", "pivot", "color", "sortingOrder", "wordWrap"

namespace engine {
class ComponentRegistry;
}

namespace trelk {

void RegisterContentComponents(engine::ComponentRegistry& registry);

}  // namespace trelk
