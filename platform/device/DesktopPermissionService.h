#pragma once
// The permissions of a simulated phone. Every permission the module names starts Granted (a
// phone whose user said yes before); tests and the runner script a state and the answer a prompt
// gives. Requests complete in the next frame.

#include "platform/device/DeviceRecord.h"
#include "platform/device/Permissions.h"

#include <map>
#include <string>

namespace platform {

class DesktopPermissionService final : public IPermissionService {
public:
    explicit DesktopPermissionService(DeviceRecord& record);

    [[nodiscard]] PermissionStatus Check(std::string_view permission) const override;
    // Granted answers Granted without a prompt, Denied answers Denied without one; ShouldAsk
    // prompts, and the scripted answer becomes the permission's state. Recorded as a "request"
    // in the frame of the call.
    [[nodiscard]] engine::Task<PermissionStatus> Request(std::string permission) override;

    // Scripting. Unknown names become known.
    void SetStatus(std::string_view permission, PermissionStatus status);
    // What the user answers a prompt for `permission` (Granted unless set; ShouldAsk means the
    // user dismissed the prompt).
    void SetPromptAnswer(std::string_view permission, PermissionStatus answer);

    // For the other desktop services, which prompt synchronously as a phone's gallery does:
    // resolves ShouldAsk with the scripted answer at once (recorded as a "prompt").
    PermissionStatus CheckOrPrompt(std::string_view permission);

private:
    PermissionStatus Prompt(const std::string& permission);

    DeviceRecord& _record;
    std::map<std::string, PermissionStatus, std::less<>> _status;
    std::map<std::string, PermissionStatus, std::less<>> _promptAnswers;
};

}  // namespace platform
