#pragma once
// The video player as the module sees it: a component that plays a file, an http(s) address or
// a catalogue clip into a texture. What the module may assume of it:
// - Threads: every call and every event is on the main thread; events fire from the player's
//   Update (never from inside a call), in the order Prepared, Started, LoopPointReached, with
//   ErrorReceived instead when the source cannot be played.
// - Timing: the player keeps time with game time; decoding and downloading never block the
//   frame loop.
// - Errors: anything wrong with a source (missing, not a video, truncated, too large, a failed
//   download) raises ErrorReceived with a message naming the source and the cause; nothing
//   plays then and nothing throws.
// - Textures: each frame shown is drawn into the target texture, when one is set, stretched
//   over it.
// A listener may stop or replace the video from inside an event.

#include "engine/base/Event.h"
#include "platform/video/IVideoSource.h"

#include <memory>
#include <string>

namespace engine {
class RenderTexture;
class VideoClip;
}  // namespace engine

namespace platform {

class IVideoPlayer : public IVideoSource {
public:
    // A path, "file://" + path, or an http(s) address. Setting a source stops what plays.
    virtual void SetUrl(std::string url) = 0;
    virtual void SetClip(std::shared_ptr<engine::VideoClip> clip) = 0;

    // Start the clock only once the first frame is ready (default true).
    virtual void SetWaitForFirstFrame(bool wait) = 0;
    // Skip frames that are late rather than slowing down (default true).
    virtual void SetSkipOnDrop(bool skip) = 0;
    // Start over at the end instead of stopping on the last frame (default false).
    virtual void SetLooping(bool looping) = 0;
    virtual void SetTargetTexture(std::shared_ptr<engine::RenderTexture> target) = 0;

    virtual void Prepare() = 0;
    // Prepares first when needed; after the end, starts over from the beginning.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Ends playback and frees the decoder; the last frame stays where it was drawn.
    virtual void Stop() = 0;

    [[nodiscard]] virtual bool IsPrepared() const = 0;
    [[nodiscard]] virtual bool IsPlaying() const = 0;

    [[nodiscard]] virtual engine::EventView<>& Prepared() = 0;
    [[nodiscard]] virtual engine::EventView<>& Started() = 0;
    [[nodiscard]] virtual engine::EventView<>& LoopPointReached() = 0;
    [[nodiscard]] virtual engine::EventView<const std::string&>& ErrorReceived() = 0;
};

}  // namespace platform
