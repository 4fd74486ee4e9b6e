#pragma once
// The device source of desktop runs: the running Linux system itself. Platform and kernel come
// from uname; the distribution from os-release; the model from the firmware's DMI or device-tree
// names, else the CPU; battery from the kernel's power-supply class; memory from the process's
// own status file. The screen and safe area are the engine's (the runner sets the screen).
//
// The files are read under `root` so that tests can stand a folder in for the machine.

#include "platform/device/IDeviceInfo.h"

#include <filesystem>
#include <functional>
#include <string>

namespace platform {

class DesktopDeviceInfo final : public IDeviceInfo {
public:
    struct Options {
        std::filesystem::path Root = "/";
        // The GPU's largest texture side, asked of whoever owns the graphics device. Empty: the
        // value is reported as unavailable.
        std::function<int()> MaxTextureSize;
    };

    DesktopDeviceInfo() : DesktopDeviceInfo(Options{}) {}
    explicit DesktopDeviceInfo(Options options) : _options(std::move(options)) {}

    // uname's system name, as "Linux".
    [[nodiscard]] std::string PlatformName() override;
    // "vendor product" from DMI, the device-tree model, or "machine, CPU model name".
    [[nodiscard]] std::string DeviceModel() override;
    // os-release's PRETTY_NAME (or NAME VERSION), then "; " and the kernel, as
    // "Debian GNU/Linux 12 (bookworm); Linux 6.1.0-18-amd64".
    [[nodiscard]] std::string OperatingSystem() override;

    [[nodiscard]] ScreenSize Screen() override;
    // Throws std::runtime_error when no query was given or it gives no positive size.
    [[nodiscard]] int MaxTextureSize() override;
    // The first battery's capacity. Throws std::runtime_error when the machine has none.
    [[nodiscard]] float BatteryLevel() override;
    [[nodiscard]] engine::Rect SafeArea() override;
    // VmRSS (allocated), VmSize (reserved) and RssAnon (heap) of the process's status. Throws
    // std::runtime_error when the file or a field cannot be read.
    [[nodiscard]] ProcessMemory Memory() override;

private:
    [[nodiscard]] std::filesystem::path Under(const std::filesystem::path& path) const;

    Options _options;
};

}  // namespace platform
