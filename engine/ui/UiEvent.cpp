#include "engine/ui/UiEvent.h"

#include "engine/base/log.h"

namespace engine::detail {

void LogUiListenerError(std::string_view what) {
    Log::Error("[UI] An event listener threw: {}", what);
}

}  // namespace engine::detail
