/*
 * Wires the services together in member declaration order: the folder exists before the gallery
 * and share sheet receive its path, and permissions come before the gallery and location.
 */
#include "platform/device/DesktopDevice.h"

namespace platform {

namespace {

std::filesystem::path Created(std::filesystem::path folder) {
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

DesktopDevice::DesktopDevice(std::filesystem::path storageFolder,
                             DesktopLocationService::Clock locationClock)
    : _storageFolder(Created(std::move(storageFolder))),
      _permissions(_record),
      _gallery(_storageFolder, _permissions, _record),
      _shareSheet(_storageFolder, _record),
      _location(_permissions, _record, std::move(locationClock)),
      _browser(_record) {
}

}  // namespace platform
