#pragma once
// The GIF player component on giflib (IGifPlayer.h has the contract): plays a path, a
// "file://" address, an http(s) address or bytes into a UI image (a RawImage) or the main texture
// of a renderer's material.
//
//   player.SetTargetImage(&rawImage);   // by default the RawImage on the player's object
//   _onFirst = player.FirstFrameDecoded().Subscribe([](int w, int h) { ... });
//   player.LoadUrl("https://host/sticker.gif");
//
// Frame protocol (main thread, in the component's Update):
// - Loading fetches an http(s) address with the HTTP client (SetHttpClient, else the default
//   one) and hands the bytes, or the file, to the shared GifDecodeQueue, which opens and judges
//   it on its thread. Nothing is decoded on the main thread; it only uploads the frame it shows.
// - The first frame is shown as soon as it is decoded, and FirstFrameDecoded fires with the
//   canvas's size. Each frame then stays for its delay in game time; a frame that is not decoded
//   yet when its time comes is shown as soon as it is.
// - After the last pass the file asks for, the last frame stays and IsPlaying turns false.

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/ui/UiEvent.h"
#include "platform/gif/GifDecodeQueue.h"
#include "platform/gif/GifDecoder.h"
#include "platform/gif/IGifPlayer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class RawImage;
class Renderer;
}  // namespace engine

namespace platform {

class IHttpClient;

class GifPlayer final : public engine::Component, public IGifPlayer {
public:
    GifPlayer();
    ~GifPlayer() override;

    void LoadUrl(std::string url) override;
    void LoadBytes(std::vector<std::uint8_t> bytes, std::string sourceName) override;
    void SetDecodeSettings(const GifDecodeSettings& settings) override { _settings = settings; }
    void Clear() override;

    // Where frames go; null for none. Without either, the RawImage on the player's object when it
    // first shows a frame.
    void SetTargetImage(engine::RawImage* image);
    void SetTargetRenderer(engine::Renderer* renderer);
    void SetDecodeLimits(const GifDecodeLimits& limits) { _limits = limits; }
    // Needed for http(s) addresses; must outlive the player's downloads. Null: the default.
    void SetHttpClient(IHttpClient* client) { _client = client; }
    // The client of players given none; the owner of the client sets it and clears it before the
    // client goes.
    static void SetDefaultHttpClient(IHttpClient* client);
    [[nodiscard]] static IHttpClient* DefaultHttpClient();

    [[nodiscard]] bool IsPlaying() const override { return _playing; }
    [[nodiscard]] bool HasFailed() const { return _failed; }
    [[nodiscard]] const std::shared_ptr<engine::Texture2D>& Texture() const override {
        return _texture;
    }
    [[nodiscard]] const std::string& Source() const { return _source; }
    // The shown frame's index in its pass (-1 before the first), and frames shown since loading.
    [[nodiscard]] int FrameIndex() const { return _current.Index; }
    [[nodiscard]] std::int64_t FramesShown() const { return _framesShown; }

    // Whether the next frame could be shown now (decoded, or held), or nothing more will come
    // (the end, a failure, nothing loaded): for callers that must not outrun the decoder.
    [[nodiscard]] bool IsNextFrameAvailable() const;

    [[nodiscard]] engine::EventView<int, int>& FirstFrameDecoded() override { return _firstFrame; }
    [[nodiscard]] engine::EventView<const std::string&>& ErrorReceived() override { return _error; }

protected:
    void Update() override;
    void OnDestroy() override;

private:
    [[nodiscard]] static GifFrame NoFrame() {
        GifFrame frame;
        frame.Index = -1;
        return frame;
    }
    void Reset(std::string source);
    void Fail(const std::string& message);
    void Show();
    [[nodiscard]] bool NextFrame();

    GifDecodeSettings _settings;
    GifDecodeLimits _limits;
    IHttpClient* _client = nullptr;
    engine::Handle<engine::RawImage> _image;
    engine::Handle<engine::Renderer> _renderer;
    std::string _source;
    std::shared_ptr<GifStream> _stream;
    std::shared_ptr<engine::Texture2D> _texture;
    // Raised by every load, so that a download finishing after another load is dropped.
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
    GifFrame _current = NoFrame();
    std::vector<GifFrame> _held;  // one pass, without MemoryOptimised
    std::size_t _heldNext = 0;
    bool _replaying = false;  // showing _held again
    int _passesWanted = 1;    // 0: forever
    int _passesDone = 0;
    double _shownFor = 0.0;  // game seconds the current frame has been shown
    std::int64_t _framesShown = 0;
    bool _loading = false;
    bool _playing = false;
    bool _failed = false;
    std::optional<std::string> _pendingError;  // raised by the next Update

    engine::UiEvent<int, int> _firstFrame;
    engine::UiEvent<const std::string&> _error;
};

}  // namespace platform
