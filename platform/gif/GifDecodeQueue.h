#pragma once
// The one background thread that decodes GIFs for every player, a frame at a time: the streams
// that have room for another frame take turns, so forty previews in a list share one core and a
// long animation cannot starve a short one. Each stream opens (and judges) its bytes on this
// thread, then decodes ahead of its player: two frames with MemoryOptimised, starting each pass
// again from the first frame as the file's looping asks; without it, one pass, every frame kept
// until the player takes it.
//
// Streams are made and read on the main thread; only the queue's thread touches their decoders.
// A stream that its player drops (Cancel, or the last reference gone) is forgotten at the
// queue's next turn. The shared queue lives until the process ends.

#include "platform/gif/GifDecoder.h"
#include "platform/gif/IGifPlayer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class GifDecodeQueue;

// What a player reads of its decoding. Main thread.
class GifStream {
public:
    // The file's description once it has opened; nothing before (and after a failure).
    [[nodiscard]] std::optional<GifInfo> Info() const;
    // Why the stream gave up (the message names the source and the cause).
    [[nodiscard]] std::optional<std::string> Error() const;
    // Moves the next decoded frame into `frame` (its old pixels are reused); false when none is
    // ready yet.
    bool TryTake(GifFrame& frame);
    // Frames decoded and not taken yet.
    [[nodiscard]] int ReadyCount() const;
    // Every pass the file asks for has been decoded and taken.
    [[nodiscard]] bool Finished() const;
    // Stops the decoding; the queue forgets the stream.
    void Cancel();

private:
    friend class GifDecodeQueue;
    explicit GifStream(GifDecodeQueue& queue) : _queue(queue) {}

    GifDecodeQueue& _queue;
    // Guarded by the queue's mutex.
    std::vector<std::uint8_t> _bytes;
    std::filesystem::path _file;
    std::string _sourceName;
    GifDecodeSettings _settings;
    GifDecodeLimits _limits;
    std::optional<GifInfo> _info;
    std::optional<std::string> _error;
    std::deque<GifFrame> _ready;
    std::vector<engine::Image> _spares;
    bool _cancelled = false;
    bool _decodedAll = false;  // no more frames will come
    bool _busy = false;        // the queue's thread works on it now
    int _passesLeft = 0;       // 0: forever
    // The queue's thread only.
    std::unique_ptr<GifDecoder> _decoder;
};

class GifDecodeQueue {
public:
    GifDecodeQueue();
    ~GifDecodeQueue();
    GifDecodeQueue(const GifDecodeQueue&) = delete;
    GifDecodeQueue& operator=(const GifDecodeQueue&) = delete;

    // The queue all players share.
    [[nodiscard]] static GifDecodeQueue& Shared();

    // A stream over the bytes of a file; `sourceName` names it in messages.
    [[nodiscard]] std::shared_ptr<GifStream> Open(std::vector<std::uint8_t> bytes,
                                                  std::string sourceName,
                                                  const GifDecodeSettings& settings,
                                                  const GifDecodeLimits& limits = {});
    // A stream over a file, read on the queue's thread.
    [[nodiscard]] std::shared_ptr<GifStream> OpenFile(std::filesystem::path file,
                                                      const GifDecodeSettings& settings,
                                                      const GifDecodeLimits& limits = {});

    // Streams the queue still works for (a snapshot).
    [[nodiscard]] int StreamCount() const;

private:
    friend class GifStream;
    std::shared_ptr<GifStream> Add(std::shared_ptr<GifStream> stream);
    void Wake() { _wake.notify_all(); }
    void Run();
    [[nodiscard]] bool NeedsWork(const GifStream& stream) const;
    // One step for `stream`, outside the lock: open it, or decode its next frame.
    void Work(GifStream& stream);

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<std::weak_ptr<GifStream>> _streams;
    std::size_t _next = 0;  // round-robin position
    bool _stop = false;
    std::thread _thread;  // last: starts once the members above exist
};

}  // namespace platform
