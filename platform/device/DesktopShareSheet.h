#pragma once
// The share sheet of a simulated phone: answers as scripted (Shared unless told otherwise) in the
// next frame, and keeps a copy of every shared file under "<device storage>/Shared" (numbered in
// order), so that what was shared can be looked at after the sharer deleted its file.

#include "platform/device/DeviceRecord.h"
#include "platform/device/IShareSheet.h"

#include <filesystem>

namespace platform {

class DesktopShareSheet final : public IShareSheet {
public:
    DesktopShareSheet(std::filesystem::path storageFolder, DeviceRecord& record);

    [[nodiscard]] engine::Task<ShareResult> Share(ShareRequest request) override;

    // What the user does with the next sheets: Shared, NotShared (cancelled) or Unknown (a target
    // app that does not report back; the file is still handed over).
    void SetAnswer(ShareResult answer) { _answer = answer; }

    [[nodiscard]] const std::filesystem::path& SharedFolder() const { return _sharedFolder; }

private:
    std::filesystem::path _sharedFolder;
    DeviceRecord& _record;
    ShareResult _answer = ShareResult::Shared;
    int _shareCount = 0;
};

}  // namespace platform
