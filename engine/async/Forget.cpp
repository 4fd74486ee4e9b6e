/*
 * Rethrows a forgotten task's exception to sort it by type and log it under the owner's tag.
 */
#include "engine/async/Forget.h"

#include "engine/base/log.h"

namespace engine::detail {

void ReportForgottenFailure(const std::exception_ptr& error, const std::string& ownerTag) {
    const Logger log(ownerTag);
    try {
        // Cancellation is caught first because it also derives from std::exception.
        std::rethrow_exception(error);
    } catch (const OperationCanceledException& e) {
        log.Debug(std::string("Canceled: ") + e.what());
    } catch (const std::exception& e) {
        log.Error(std::string_view(e.what()));
    } catch (...) {
        log.Error(std::string_view("unknown exception"));
    }
}

}  // namespace engine::detail
