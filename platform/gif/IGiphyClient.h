#pragma once
// The trending-sticker client as the module sees it. What the module may assume of it:
// - Main thread: the task completes there.
// - Errors: nothing throws for the service's faults. A transport error, a status other than
//   2xx or an answer that is not the expected JSON completes with nothing (after a warning that
//   names the cause, never the key); records without an id or either address are left out.
// - The key, the result count, the offset, the rating and the language are the client's own
//   settings.

#include "engine/async/Task.h"
#include "platform/gif/GiphyTypes.h"

#include <optional>

namespace platform {

class IGiphyClient {
public:
    virtual ~IGiphyClient() = default;
    [[nodiscard]] virtual engine::Task<std::optional<GiphyResponse>> GetTrendingStickers() = 0;
};

}  // namespace platform
