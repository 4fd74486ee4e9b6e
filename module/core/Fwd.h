#pragma once
// Forward declarations of the types that signal payloads and core services refer to but that are
// owned by other folders (scene objects, AR anchors, fonts, content objects). Payloads hold plain
// pointers to them, valid for the duration of the fire call only.

namespace engine {
class Transform;
class Font;
}  // namespace engine

namespace platform {
class ArAnchor;
}  // namespace platform

namespace trelk {
class TrelkObject;
class TrelkTextStickerObject;
}  // namespace trelk
