/*
 * Plays a GIF by moving frames from a decode stream into a texture shown by a UI image or a
 * material. A load resets the playback state and then obtains a GifStream, directly for files and
 * bytes or through Fetch for a remote address. Update runs the clock, NextFrame takes a frame from
 * the stream or from the held pass, and Show uploads it. Errors wait in _pendingError until an
 * Update raises them. The generation counter ties a download to the load that began it.
 */
#include "platform/gif/GifPlayer.h"

#include "engine/async/Forget.h"
#include "engine/base/Time.h"
#include "engine/base/log.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RawImage.h"
#include "platform/http/IHttpClient.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

namespace platform {

namespace {

const engine::Logger GifPlayerLog("GifPlayer");

// Not owned: whoever sets it must clear it before the client goes.
IHttpClient* g_defaultClient = nullptr;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool IsRemote(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// The address without its query and fragment: signed addresses and API keys travel there.
std::string ForMessages(std::string_view url) {
    // Without either character the search gives npos, and the whole text is kept.
    return std::string(url.substr(0, url.find_first_of("?#")));
}

// Downloads the bytes and reports through done: a stream, or null with a message. The arguments
// other than the client are taken by value because the coroutine outlives the call that started
// it; the client itself must last until the download ends.
engine::Task<void> Fetch(engine::Handle<GifPlayer> player, IHttpClient& client, std::string url,
                         std::shared_ptr<int> generation, int expected, GifDecodeSettings settings,
                         GifDecodeLimits limits,
                         std::function<void(std::shared_ptr<GifStream>, std::string)> done) {
    const HttpResult result = co_await client.Get(url);
    // The player may have been destroyed or given another load during the wait. The handle is
    // tested first, and done, which captures the bare player pointer, is not called in either
    // case.
    if (!player || *generation != expected) {
        co_return;
    }
    const std::string source = ForMessages(url);
    if (!result) {
        done(nullptr,
             fmt::format("cannot download the GIF {}: {}", source, result.Error().Message));
        co_return;
    }
    const HttpResponse& response = result.Response();
    if (!response.IsSuccess()) {
        done(nullptr, fmt::format("cannot download the GIF {}: HTTP {} {}", source,
                                  response.StatusCode, response.ReasonPhrase));
        co_return;
    }
    std::vector<std::uint8_t> bytes(response.Body.begin(), response.Body.end());
    done(GifDecodeQueue::Shared().Open(std::move(bytes), source, settings, limits), {});
}

}  // namespace

GifPlayer::GifPlayer() = default;

GifPlayer::~GifPlayer() {
    // After OnDestroy the stream is already gone, and nothing is cancelled twice.
    if (_stream) {
        _stream->Cancel();
    }
}

void GifPlayer::SetDefaultHttpClient(IHttpClient* client) {
    g_defaultClient = client;
}

IHttpClient* GifPlayer::DefaultHttpClient() {
    return g_defaultClient;
}

void GifPlayer::SetTargetImage(engine::RawImage* image) {
    _image = engine::Handle<engine::RawImage>(image);
    // Hands over the current picture at once; a GIF that has stopped would not call Show again.
    if (image != nullptr && _texture) {
        image->SetTexture(_texture);
    }
}

void GifPlayer::SetTargetRenderer(engine::Renderer* renderer) {
    _renderer = engine::Handle<engine::Renderer>(renderer);
    if (renderer != nullptr && _texture) {
        renderer->GetMaterial()->SetMainTexture(_texture);
    }
}

// Returns playback to its start but keeps the targets, settings and texture, so the old picture
// stays up until the new GIF's first frame.
void GifPlayer::Reset(std::string source) {
    if (_stream) {
        _stream->Cancel();
        _stream.reset();
    }
    // A download remembers the number it started with. If load 1 is still fetching when load 2
    // begins, it finds 2 instead of 1 and drops its result.
    ++*_generation;
    _source = std::move(source);
    _current = NoFrame();
    _held.clear();
    _heldNext = 0;
    _replaying = false;
    _passesWanted = 1;
    _passesDone = 0;
    _shownFor = 0.0;
    _framesShown = 0;
    _loading = false;
    _playing = false;
    _failed = false;
    _pendingError.reset();
}

void GifPlayer::LoadUrl(std::string url) {
    Reset(ForMessages(url));
    if (url.empty()) {
        Fail("cannot play a GIF without an address");
        return;
    }
    // Stays set until the first frame is shown, so IsNextFrameAvailable does not take a running
    // download for the end.
    _loading = true;
    if (!IsRemote(url)) {
        std::string path = StartsWithNoCase(url, "file://") ? url.substr(7) : url;
        _stream = GifDecodeQueue::Shared().OpenFile(std::move(path), _settings, _limits);
        return;
    }
    IHttpClient* client = _client != nullptr ? _client : g_defaultClient;
    if (client == nullptr) {
        Fail(fmt::format("cannot download the GIF {}: no HTTP client", _source));
        return;
    }
    // The generation is read after Reset has raised it, so it belongs to this load.
    engine::Forget(Fetch(engine::Handle<GifPlayer>(this), *client, std::move(url), _generation,
                         *_generation, _settings, _limits,
                         [this](std::shared_ptr<GifStream> stream, std::string error) {
                             if (!stream) {
                                 Fail(error);
                                 return;
                             }
                             _stream = std::move(stream);
                         }),
                   "GifPlayer");
}

void GifPlayer::LoadBytes(std::vector<std::uint8_t> bytes, std::string sourceName) {
    Reset(std::move(sourceName));
    _loading = true;
    _stream = GifDecodeQueue::Shared().Open(std::move(bytes), _source, _settings, _limits);
}

void GifPlayer::Clear() {
    Reset({});
    // Takes the texture away only where it is still shown; a target that has since been given
    // another one keeps it. The player's own reference goes last because these comparisons need
    // it.
    if (engine::RawImage* image = _image.Get();
        image != nullptr && image->GetTexture() == _texture) {
        image->SetTexture(nullptr);
    }
    if (engine::Renderer* renderer = _renderer.Get()) {
        if (renderer->GetMaterial()->MainTexture() == _texture) {
            renderer->GetMaterial()->SetMainTexture(nullptr);
        }
    }
    _texture.reset();
}

void GifPlayer::Fail(const std::string& message) {
    if (_stream) {
        _stream->Cancel();
        _stream.reset();
    }
    _loading = false;
    _playing = false;
    _failed = true;
    GifPlayerLog.Warning("{}", message);
    // Raised from Update, never from inside the call that found the fault.
    _pendingError = message;
}

// Moves _current to the next frame, or returns false and leaves the choice between waiting,
// replaying and stopping to Update. Without MemoryOptimised, frames from the stream are also kept
// for later passes.
bool GifPlayer::NextFrame() {
    if (_replaying) {
        if (_heldNext >= _held.size()) {
            return false;
        }
        _current = _held[_heldNext++];
        return true;
    }
    if (!_stream || !_stream->TryTake(_current)) {
        return false;
    }
    if (!_settings.MemoryOptimised) {
        _held.push_back(_current);
    }
    return true;
}

void GifPlayer::Show() {
    const engine::Image& pixels = _current.Pixels;
    const bool first = !_texture;
    // The texture is reused while the size stays the same, so a usual frame costs only an upload.
    if (!_texture || _texture->Width() != pixels.Width() || _texture->Height() != pixels.Height()) {
        _texture = std::make_shared<engine::Texture2D>(pixels.Width(), pixels.Height(),
                                                       engine::TextureFormat::RGBA32);
        _texture->SetWrapMode(engine::TextureWrapMode::Clamp);
    }
    _texture->SetPixelData(pixels.Pixels());
    _texture->Apply(false);
    // With no living target, the RawImage on the player's own object is adopted and stays the
    // target.
    if (!_image && !_renderer) {
        _image = GetComponent<engine::RawImage>();
    }
    if (engine::RawImage* image = _image.Get();
        image != nullptr && image->GetTexture() != _texture) {
        image->SetTexture(_texture);
    }
    if (engine::Renderer* renderer = _renderer.Get()) {
        if (renderer->GetMaterial()->MainTexture() != _texture) {
            renderer->GetMaterial()->SetMainTexture(_texture);
        }
    }
    ++_framesShown;
    if (first) {
        _firstFrame.Raise(pixels.Width(), pixels.Height());
    }
}

bool GifPlayer::IsNextFrameAvailable() const {
    if (_replaying || !_stream) {
        return !(_loading && !_failed);  // a download still on its way is not the end
    }
    return _stream->ReadyCount() > 0 || _stream->Finished() || _stream->Error().has_value();
}

void GifPlayer::Update() {
    if (_pendingError) {
        // Moved out and cleared before raising, so a handler may start a new load whose own
        // failure is kept for a later Update.
        const std::string message = std::move(*_pendingError);
        _pendingError.reset();
        _error.Raise(message);
        return;
    }
    if (!_stream && !_replaying) {
        return;
    }
    if (_stream) {
        // Checked before taking frames: an error ends playback even if decoded frames are still
        // waiting.
        if (std::optional<std::string> error = _stream->Error()) {
            Fail(*error);
            return;
        }
    }
    if (_framesShown == 0) {
        if (NextFrame()) {
            _loading = false;
            _playing = true;
            _shownFor = 0.0;
            Show();
        }
        return;
    }
    if (!_playing) {
        return;
    }
    // A long hitch (the app paused) resumes the animation rather than racing through it.
    _shownFor = std::min(_shownFor + engine::Time::DeltaTime(), _current.DelaySeconds + 1.0);
    bool changed = false;
    // A long frame hitch skips at most the frames already decoded, uploading only the last.
    while (_shownFor >= _current.DelaySeconds) {
        const double delay = _current.DelaySeconds;
        if (!NextFrame()) {
            if (!_replaying && !_settings.MemoryOptimised && _stream && _stream->Finished()) {
                // The one pass is held: the passes the file asks for after it come from memory.
                const std::optional<GifInfo> info = _stream->Info();
                _stream.reset();
                // The file counts repeats after the first pass: 3 means 4 passes in all, 0 means
                // forever, and no looping block means one.
                _passesWanted = !info || !info->LoopCount ? 1
                                : *info->LoopCount == 0   ? 0
                                                          : *info->LoopCount + 1;
                _passesDone = 1;
                _replaying = !_held.empty();
                // Placed at the end of the held pass, so the next test either rewinds for another
                // pass or lets playback stop.
                _heldNext = _held.size();
            }
            if (_replaying && _heldNext >= _held.size() &&
                (_passesWanted == 0 || _passesDone < _passesWanted)) {
                ++_passesDone;
                _heldNext = 0;
                // Tries again with the same clock, now taking the first held frame.
                continue;
            }
            // With a stream that is not finished, the decoder is merely behind, and playback goes
            // on waiting.
            if (_replaying || !_stream || _stream->Finished()) {
                _playing = false;
            }
            // Time spent waiting is not charged to later frames: the late frame shows as soon as
            // it arrives and then gets its full delay.
            _shownFor = std::min(_shownFor, delay);
            break;
        }
        _shownFor -= delay;
        changed = true;
    }
    if (changed) {
        Show();
    }
}

void GifPlayer::OnDestroy() {
    // Cancels the decoding and raises the generation, so a download still running finds itself out
    // of date.
    Reset({});
}

}  // namespace platform
