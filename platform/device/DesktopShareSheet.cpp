/*
 * Plays out a share by copying the file on a worker and then returning the scripted answer. Each
 * path suspends at least once and adds one entry to the record after resuming, so the record shows
 * the frame in which the share ended.
 */
#include "platform/device/DesktopShareSheet.h"

#include "engine/async/Awaitables.h"

#include <fmt/format.h>

namespace platform {

namespace {

constexpr std::string_view ShareServiceName = "share";

}  // namespace

DesktopShareSheet::DesktopShareSheet(std::filesystem::path storageFolder, DeviceRecord& record)
    : _sharedFolder(std::move(storageFolder) / "Shared"), _record(record) {
}

engine::Task<ShareResult> DesktopShareSheet::Share(ShareRequest request) {
    const std::string subject = request.File.string();
    std::error_code error;
    // The error_code overload returns false instead of throwing, so a missing file, a folder or an
    // unreadable path ends as NotShared.
    if (!std::filesystem::is_regular_file(request.File, error)) {
        co_await engine::NextFrame();
        _record.Add(std::string(ShareServiceName), "share", subject, "failed: no such file");
        co_return ShareResult::NotShared;
    }
    // Read once before suspending, so a SetAnswer during the copy affects later sheets only.
    const ShareResult answer = _answer;
    std::string outcome(ToString(answer));
    if (answer != ShareResult::NotShared) {
        // The target app reads the file while the sheet is open; the copy stands for it.
        const std::filesystem::path copy =
            _sharedFolder /
            fmt::format("{:03}-{}", ++_shareCount, request.File.filename().string());
        auto job = [source = request.File, copy]() -> std::string {
            try {
                std::filesystem::create_directories(copy.parent_path());
                // Numbering restarts with each new sheet object, so the folder may already hold a
                // file such as 001-photo.png; without overwriting, that copy would fail.
                std::filesystem::copy_file(source, copy,
                                           std::filesystem::copy_options::overwrite_existing);
                // Empty text means success; the caller tells failure apart by a non-empty message.
                return {};
            } catch (const std::exception& failure) {
                return failure.what();
            }
        };
        engine::Task<std::string> copying = engine::RunOnWorker(std::move(job));
        const std::string failure = co_await std::move(copying);
        if (!failure.empty()) {
            _record.Add(std::string(ShareServiceName), "share", subject, "failed: " + failure);
            co_return ShareResult::NotShared;
        }
        outcome += " as " + copy.filename().string();
    } else {
        co_await engine::NextFrame();
    }
    if (!request.Text.empty() || !request.Subject.empty()) {
        outcome += fmt::format(" (text \"{}\", subject \"{}\")", request.Text, request.Subject);
    }
    _record.Add(std::string(ShareServiceName), "share", subject, outcome);
    co_return answer;
}

}  // namespace platform
