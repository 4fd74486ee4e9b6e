#pragma once
// The GIF player as the module sees it: a component that plays an animated GIF, from an address
// or from bytes, into an image (or the material of a renderer) on its object. What the module may
// assume of it:
// - Threads: every call and every event is on the main thread; events fire from the player's
//   Update, never from inside a call. Decoding runs on one queued background thread shared by all
//   players; downloads go through the project's HTTP client. Neither ever blocks a frame.
// - Timing: frames change with game time, each after its own delay; the animation loops as its
//   file asks (GIPHY's and the samples' loop forever).
// - Errors: a source that cannot be played (missing, not a GIF, truncated, absurd sizes or frame
//   counts, over the decode budget, a failed download) raises ErrorReceived with a message naming
//   the source and the cause; nothing is shown then, nothing throws, and FirstFrameDecoded never
//   fires.
// - Memory: with MemoryOptimised (the default) a player holds two frames ahead whatever the
//   file's length; without it the frames of one pass are kept once decoded.
// Destroying or clearing a player stops its decoding at once.

#include "engine/base/Event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Texture2D;
}

namespace platform {

struct GifDecodeSettings {
    // Frames decoded per pass; -1: every frame of the file.
    int FrameLimit = -1;
    // Decode frames as they are played rather than keeping them all.
    bool MemoryOptimised = true;
};

class IGifPlayer {
public:
    virtual ~IGifPlayer() = default;

    // A path, "file://" + path, or an http(s) address. Loading replaces (and stops) what played;
    // playing starts once the first frame is decoded.
    virtual void LoadUrl(std::string url) = 0;
    // The bytes of a GIF file; `sourceName` names it in messages.
    virtual void LoadBytes(std::vector<std::uint8_t> bytes, std::string sourceName) = 0;
    virtual void SetDecodeSettings(const GifDecodeSettings& settings) = 0;
    // Stops, drops the frames and the decoding; the image shows nothing of the GIF any more.
    virtual void Clear() = 0;

    [[nodiscard]] virtual bool IsPlaying() const = 0;
    // The frame shown now, the GIF's canvas size; null before the first frame and after Clear.
    [[nodiscard]] virtual const std::shared_ptr<engine::Texture2D>& Texture() const = 0;

    // Once per load, with the canvas's width and height, when its first frame is shown.
    [[nodiscard]] virtual engine::EventView<int, int>& FirstFrameDecoded() = 0;
    [[nodiscard]] virtual engine::EventView<const std::string&>& ErrorReceived() = 0;
};

}  // namespace platform
