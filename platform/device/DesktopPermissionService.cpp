/*
 * Answers permission questions from two maps: the current state of each name, and the scripted
 * answer a prompt would give. A prompt copies the answer into the state map, so later checks see
 * it and nothing prompts again unless the answer was itself ShouldAsk. The awaitable request
 * records each call, while the synchronous path records only calls that really prompted.
 */
#include "platform/device/DesktopPermissionService.h"

#include "engine/async/Awaitables.h"

namespace platform {

namespace {

constexpr std::string_view PermissionServiceName = "permissions";

}  // namespace

DesktopPermissionService::DesktopPermissionService(DeviceRecord& record) : _record(record) {
    for (std::string_view name :
         {Permissions::AccessFineLocation, Permissions::WriteExternalStorage,
          Permissions::ReadExternalStorage, Permissions::Camera, Permissions::RecordAudio}) {
        _status.emplace(std::string(name), PermissionStatus::Granted);
    }
}

// A name missing from the map reads as Denied, not ShouldAsk, so asking for it never reaches the
// prompt.
PermissionStatus DesktopPermissionService::Check(std::string_view permission) const {
    const auto found = _status.find(permission);
    return found == _status.end() ? PermissionStatus::Denied : found->second;
}

engine::Task<PermissionStatus> DesktopPermissionService::Request(std::string permission) {
    // Recorded when asked (so the record shows when the module asked); the answer is delivered
    // in a later frame, as a phone's dialog answers.
    PermissionStatus answer = Check(permission);
    if (answer == PermissionStatus::ShouldAsk) {
        answer = Prompt(permission);
    }
    _record.Add(std::string(PermissionServiceName), "request", permission,
                std::string(ToString(answer)));
    // The answer is settled before this wait, so a SetStatus made meanwhile does not change what
    // the caller receives.
    co_await engine::NextFrame();
    co_return answer;
}

PermissionStatus DesktopPermissionService::CheckOrPrompt(std::string_view permission) {
    const PermissionStatus current = Check(permission);
    if (current != PermissionStatus::ShouldAsk) {
        return current;
    }
    const PermissionStatus answer = Prompt(std::string(permission));
    _record.Add(std::string(PermissionServiceName), "prompt", std::string(permission),
                std::string(ToString(answer)));
    return answer;
}

// The scripted answer stays in _promptAnswers after use, so setting the state back to ShouldAsk
// brings the same answer again.
PermissionStatus DesktopPermissionService::Prompt(const std::string& permission) {
    const auto scripted = _promptAnswers.find(permission);
    const PermissionStatus answer =
        scripted == _promptAnswers.end() ? PermissionStatus::Granted : scripted->second;
    _status[permission] = answer;
    return answer;
}

void DesktopPermissionService::SetStatus(std::string_view permission, PermissionStatus status) {
    _status[std::string(permission)] = status;
}

void DesktopPermissionService::SetPromptAnswer(std::string_view permission,
                                               PermissionStatus answer) {
    _promptAnswers[std::string(permission)] = answer;
}

}  // namespace platform
