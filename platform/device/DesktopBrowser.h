#pragma once
// The browser of a simulated phone: opens nothing, records the address.

#include "platform/device/DeviceRecord.h"
#include "platform/device/IBrowser.h"

namespace platform {

class DesktopBrowser final : public IBrowser {
public:
    explicit DesktopBrowser(DeviceRecord& record) : _record(record) {}

    void OpenUrl(std::string url) override;

private:
    DeviceRecord& _record;
};

}  // namespace platform
