/*
 * Logs what a UI event listener threw, rethrowing the stored exception to tell a std::exception,
 * which has a message, from anything else.
 */
#include "engine/ui/UiEvent.h"

#include "engine/base/log.h"

namespace engine::detail {

void LogUiListenerError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error("[UI] An event listener threw: {}", e.what());
    } catch (...) {
        Log::Error("[UI] An event listener threw: {}", "a non-standard exception");
    }
}

}  // namespace engine::detail
