#pragma once
// A component that plays a video and tells when one is ready. Content that only needs to know
// when a video can be shown (a template object's video surface) finds this interface among its
// children, whatever plays the video. What that content may assume:
// - Main thread only; listeners run there, from the source's own frame step or at once (below),
//   never on a worker.
// - A source whose video cannot be prepared never calls its listeners; the failure is the
//   player's to report (IVideoPlayer's ErrorReceived). Nothing here throws.
// - Destroying the source ends its listeners' calls; a Connection outliving it is harmless.

#include "engine/base/Connection.h"

#include <functional>

namespace platform {

class IVideoSource {
public:
    virtual ~IVideoSource() = default;
    // `onPrepared` runs on the main thread once a video is ready to play (at once when it
    // already is), and again after each new preparation, as long as the returned Connection.
    [[nodiscard]] virtual engine::Connection AddPreparedListener(
        std::function<void()> onPrepared) = 0;
};

}  // namespace platform
