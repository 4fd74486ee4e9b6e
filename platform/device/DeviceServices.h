#pragma once
// The device services of one phone, as the module is handed them: each may be null where the
// build has none. Not owned: whoever runs the module keeps the services alive for its whole life.

#include "platform/device/IBrowser.h"
#include "platform/device/IGalleryService.h"
#include "platform/device/ILocationService.h"
#include "platform/device/IShareSheet.h"
#include "platform/device/Permissions.h"

namespace platform {

struct DeviceServices {
    IGalleryService* Gallery = nullptr;
    IShareSheet* ShareSheet = nullptr;
    IPermissionService* Permissions = nullptr;
    ILocationService* Location = nullptr;
    IBrowser* Browser = nullptr;
};

}  // namespace platform
