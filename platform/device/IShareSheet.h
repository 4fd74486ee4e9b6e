#pragma once
// The system share sheet: hands one file (with an optional text and subject) to whatever app the
// user chooses.
//
// What the module may assume:
// - Main thread only. The sheet is open from the call until its task completes, on the main
//   thread in a later frame; frames keep running meanwhile.
// - The answer says what the platform knows: many target apps never report back, which gives
//   Unknown. A file that does not exist answers NotShared. The task never throws.
// - The file is read before the task completes; the caller may delete it afterwards.

#include "engine/async/Task.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

enum class ShareResult { Unknown, Shared, NotShared };

[[nodiscard]] std::string_view ToString(ShareResult result);

struct ShareRequest {
    std::filesystem::path File;
    // Both optional (empty for none).
    std::string Text;
    std::string Subject;
};

class IShareSheet {
public:
    virtual ~IShareSheet() = default;

    [[nodiscard]] virtual engine::Task<ShareResult> Share(ShareRequest request) = 0;
};

}  // namespace platform
