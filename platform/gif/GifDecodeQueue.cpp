/*
 * Decodes GIFs for many players on one background thread, which takes the streams in turn and does
 * one small step for each. The first step opens the decoder and publishes the info; later ones add
 * at most one frame to the stream's ready list, from which the player takes it. The queue's single
 * mutex guards the shared state of its streams and is released while decoding. Streams refer back
 * to their queue, so it must outlive them.
 */
#include "platform/gif/GifDecodeQueue.h"

#include "platform/gif/GifError.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

namespace platform {

namespace {

// Frames a memory-optimised stream keeps decoded ahead of its player: the next one, and one more
// so that a short delay never waits for the thread's turn.
constexpr std::size_t FramesAhead = 2;

}  // namespace

std::optional<GifInfo> GifStream::Info() const {
    std::lock_guard lock(_queue._mutex);
    return _info;
}

std::optional<std::string> GifStream::Error() const {
    std::lock_guard lock(_queue._mutex);
    return _error;
}

// The pixel buffer of the frame passed in is handed back for reuse, so a player should pass its
// previous frame each time. When nothing is ready, that frame is left untouched.
bool GifStream::TryTake(GifFrame& frame) {
    {
        std::lock_guard lock(_queue._mutex);
        if (_ready.empty()) {
            return false;
        }
        if (!frame.Pixels.Empty()) {
            _spares.push_back(std::move(frame.Pixels));
        }
        frame = std::move(_ready.front());
        _ready.pop_front();
    }
    _queue.Wake();
    return true;
}

int GifStream::ReadyCount() const {
    std::lock_guard lock(_queue._mutex);
    return static_cast<int>(_ready.size());
}

// A failed stream never counts as finished, and one with decoded frames still waiting does not
// yet.
bool GifStream::Finished() const {
    std::lock_guard lock(_queue._mutex);
    return _decodedAll && _ready.empty() && !_error;
}

// A decode step already under way is not interrupted; Work checks the flag before it stores its
// frame, so the cleared list stays empty.
void GifStream::Cancel() {
    {
        std::lock_guard lock(_queue._mutex);
        _cancelled = true;
        _ready.clear();
        _spares.clear();
    }
    _queue.Wake();
}

// Run starts at once and uses the mutex, the condition and the list, so those members must be
// declared before _thread.
GifDecodeQueue::GifDecodeQueue() : _thread([this] { Run(); }) {
}

GifDecodeQueue::~GifDecodeQueue() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    // Waits for the step in progress to end; frames not yet decoded are abandoned.
    _thread.join();
}

GifDecodeQueue& GifDecodeQueue::Shared() {
    static GifDecodeQueue queue;
    return queue;
}

std::shared_ptr<GifStream> GifDecodeQueue::Open(std::vector<std::uint8_t> bytes,
                                                std::string sourceName,
                                                const GifDecodeSettings& settings,
                                                const GifDecodeLimits& limits) {
    std::shared_ptr<GifStream> stream(new GifStream(*this));
    stream->_bytes = std::move(bytes);
    stream->_sourceName = std::move(sourceName);
    stream->_settings = settings;
    stream->_limits = limits;
    return Add(std::move(stream));
}

// Only the path is stored here. The file is opened on the decode thread, so a missing one shows up
// later through Error().
std::shared_ptr<GifStream> GifDecodeQueue::OpenFile(std::filesystem::path file,
                                                    const GifDecodeSettings& settings,
                                                    const GifDecodeLimits& limits) {
    std::shared_ptr<GifStream> stream(new GifStream(*this));
    stream->_sourceName = file.string();
    stream->_file = std::move(file);
    stream->_settings = settings;
    stream->_limits = limits;
    return Add(std::move(stream));
}

std::shared_ptr<GifStream> GifDecodeQueue::Add(std::shared_ptr<GifStream> stream) {
    {
        std::lock_guard lock(_mutex);
        // The list holds weak pointers: the caller's pointer keeps the stream alive, and dropping
        // it ends the decoding.
        _streams.push_back(stream);
    }
    _wake.notify_all();
    return stream;
}

int GifDecodeQueue::StreamCount() const {
    std::lock_guard lock(_mutex);
    int count = 0;
    for (const std::weak_ptr<GifStream>& weak : _streams) {
        const std::shared_ptr<GifStream> stream = weak.lock();
        count += stream && !stream->_cancelled ? 1 : 0;
    }
    return count;
}

// Call with _mutex held. An unopened stream always has work; after that a memory-optimised one is
// served while it has 0 or 1 frames ready and rests at 2, and any other decodes straight to its
// end.
bool GifDecodeQueue::NeedsWork(const GifStream& stream) const {
    if (stream._cancelled || stream._error || stream._decodedAll || stream._busy) {
        return false;
    }
    if (!stream._decoder) {
        return true;
    }
    return !stream._settings.MemoryOptimised || stream._ready.size() < FramesAhead;
}

void GifDecodeQueue::Run() {
    std::unique_lock lock(_mutex);
    while (true) {
        // May turn out to be the last reference, released while the mutex is held, so destroying a
        // stream must not lock that mutex.
        std::shared_ptr<GifStream> chosen;
        // Forget the streams nobody plays any more, then take the next one with work.
        std::erase_if(_streams, [](const std::weak_ptr<GifStream>& weak) {
            const std::shared_ptr<GifStream> stream = weak.lock();
            return !stream || stream->_cancelled || stream->_error || stream->_decodedAll;
        });
        // Starts after the stream served last, so none starves the others: with three streams and
        // _next at 2, the order is 2, 0, 1. The modulo also covers a _next left too large by the
        // removal above.
        for (std::size_t i = 0; i < _streams.size() && !chosen; ++i) {
            const std::size_t at = (_next + i) % _streams.size();
            std::shared_ptr<GifStream> stream = _streams[at].lock();
            if (stream && NeedsWork(*stream)) {
                chosen = std::move(stream);
                _next = at + 1;
            }
        }
        if (_stop) {
            return;
        }
        if (!chosen) {
            // The lock is held from the scan to this wait, so a change made under it cannot slip
            // by unnoticed. A spurious wake only causes another scan.
            _wake.wait(lock);
            continue;
        }
        chosen->_busy = true;
        lock.unlock();
        Work(*chosen);
        lock.lock();
        chosen->_busy = false;
    }
}

void GifDecodeQueue::Work(GifStream& stream) {
    try {
        if (!stream._decoder) {
            // Only this thread writes _bytes and _file after Open, so they are read unlocked.
            std::unique_ptr<GifDecoder> decoder =
                stream._file.empty() ? GifDecoder::Open(std::move(stream._bytes), stream._limits)
                                     : GifDecoder::OpenFile(stream._file, stream._limits);
            const GifInfo info = decoder->Info();
            std::lock_guard lock(_mutex);
            stream._decoder = std::move(decoder);
            stream._info = info;
            // Here _passesLeft of 0 means endless, so a finite count must start at 1 or more. A
            // LoopCount of 3 gives 4 passes, the first showing plus three repeats.
            if (!stream._settings.MemoryOptimised || !info.LoopCount) {
                stream._passesLeft = 1;
            } else {
                stream._passesLeft = *info.LoopCount == 0 ? 0 : *info.LoopCount + 1;
            }
            // Opening is a step of its own, so Info() is available before the first frame is
            // decoded.
            return;
        }
        GifFrame frame;
        {
            std::lock_guard lock(_mutex);
            if (!stream._spares.empty()) {
                frame.Pixels = std::move(stream._spares.back());
                stream._spares.pop_back();
            }
        }
        GifDecoder& decoder = *stream._decoder;
        const int limit = stream._settings.FrameLimit;
        // A limit of zero or less means no limit; with 10, the pass ends before an eleventh read.
        const auto passEnded = [&] { return limit > 0 && decoder.FramesRead() >= limit; };
        bool read = !passEnded() && decoder.ReadFrame(frame);
        if (!read) {
            std::unique_lock lock(_mutex);
            // Endless streams skip the countdown. With 2 passes left the count drops to 1 and the
            // GIF plays again; with 1 it drops to 0 and the stream is done.
            const bool again = stream._passesLeft == 0 || --stream._passesLeft > 0;
            if (!again) {
                stream._decodedAll = true;
                return;
            }
            lock.unlock();
            decoder.Rewind();
            read = decoder.ReadFrame(frame);
        }
        std::lock_guard lock(_mutex);
        if (read && !stream._cancelled) {
            stream._ready.push_back(std::move(frame));
        }
    } catch (const GifError& error) {
        std::lock_guard lock(_mutex);
        stream._error = fmt::format("cannot play the GIF {}: {}", stream._sourceName, error.what());
    } catch (const std::exception& error) {
        std::lock_guard lock(_mutex);
        stream._error = fmt::format("cannot play the GIF {}: {}", stream._sourceName, error.what());
    }
}

}  // namespace platform
