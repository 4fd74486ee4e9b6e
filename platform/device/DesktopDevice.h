#pragma once
// One simulated phone's device services over one device-storage folder: its gallery (albums are
// folders), share sheet, permissions, location and browser, and the record of what they did.
// Tests and the runner script the answers through the concrete services; the module sees only
// the interfaces. Main thread only; the device must outlive the module using it.

#include "platform/device/DesktopBrowser.h"
#include "platform/device/DesktopGalleryService.h"
#include "platform/device/DesktopLocationService.h"
#include "platform/device/DesktopPermissionService.h"
#include "platform/device/DesktopShareSheet.h"
#include "platform/device/DeviceRecord.h"
#include "platform/device/DeviceServices.h"

#include <filesystem>

namespace platform {

class DesktopDevice {
public:
    // Creates `storageFolder` when missing (std::filesystem::filesystem_error when it cannot).
    explicit DesktopDevice(std::filesystem::path storageFolder,
                           DesktopLocationService::Clock locationClock = {});
    DesktopDevice(const DesktopDevice&) = delete;
    DesktopDevice& operator=(const DesktopDevice&) = delete;

    [[nodiscard]] const std::filesystem::path& StorageFolder() const { return _storageFolder; }
    [[nodiscard]] DeviceRecord& Record() { return _record; }
    [[nodiscard]] DesktopPermissionService& Permissions() { return _permissions; }
    [[nodiscard]] DesktopGalleryService& Gallery() { return _gallery; }
    [[nodiscard]] DesktopShareSheet& ShareSheet() { return _shareSheet; }
    [[nodiscard]] DesktopLocationService& Location() { return _location; }
    [[nodiscard]] DesktopBrowser& Browser() { return _browser; }
    // The five services, for the module.
    [[nodiscard]] DeviceServices Services() {
        return {&_gallery, &_shareSheet, &_permissions, &_location, &_browser};
    }

private:
    std::filesystem::path _storageFolder;
    DeviceRecord _record;
    DesktopPermissionService _permissions;
    DesktopGalleryService _gallery;
    DesktopShareSheet _shareSheet;
    DesktopLocationService _location;
    DesktopBrowser _browser;
};

}  // namespace platform
