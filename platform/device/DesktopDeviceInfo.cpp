/*
 * Answers questions about the desktop machine from kernel and system text files, the uname call,
 * the engine's screen and a texture-size callable in the options. Files are looked up below the
 * configured root, so a prepared folder tree can stand in for the real one, but uname always
 * describes the running kernel. No answer is kept between calls. Descriptive texts fall back to
 * the next source when a file is missing; battery, memory and texture size throw
 * std::runtime_error when there is no usable value.
 */
#include "platform/device/DesktopDeviceInfo.h"

#include "engine/base/Screen.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {
namespace {

struct KernelNames {
    std::string system;
    std::string release;
    std::string machine;
};

KernelNames ReadKernelNames() {
    utsname names{};
    if (::uname(&names) != 0) {
        throw std::runtime_error(std::string("uname failed: ") + std::strerror(errno));
    }
    return {names.sysname, names.release, names.machine};
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Nothing is returned only when the file cannot be opened; an empty file gives an empty
    // string. OperatingSystem and Memory rely on the difference.
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Without surrounding white space and NUL bytes (device-tree strings end in one).
std::string Trimmed(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
    };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string ReadTrimmed(const std::filesystem::path& path) {
    // Here a missing file and a blank one look the same, which suits callers that just move on to
    // the next source.
    return Trimmed(ReadFile(path).value_or(""));
}

// One os-release value: unquoted, or in double quotes (backslash escapes) or single quotes.
std::string OsReleaseValue(std::string_view raw) {
    std::string value = Trimmed(raw);
    if (value.size() >= 2 && value.front() == '"') {
        std::string result;
        for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
            // The backslash is dropped and the character after it is taken literally, so an
            // escaped quote does not end the value: "a \"b\" c" gives a "b" c.
            if (value[i] == '\\' && i + 1 < value.size()) {
                ++i;
            }
            result.push_back(value[i]);
        }
        return result;
    }
    if (value.size() >= 2 && value.front() == '\'') {
        // Single quotes have no escapes, so the next one ends the value. For 'ab' it is found at
        // index 3, and 3 - 1 = 2 characters are taken.
        const size_t end = value.find('\'', 1);
        return value.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return value;
}

std::map<std::string, std::string> ParseOsRelease(std::string_view text) {
    std::map<std::string, std::string> values;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed.front() == '#') {
            continue;
        }
        const size_t equals = trimmed.find('=');
        // Lines without "=" or with nothing before it are skipped rather than refused.
        if (equals == std::string::npos || equals == 0) {
            continue;
        }
        // A key given again replaces the earlier value.
        values[trimmed.substr(0, equals)] = OsReleaseValue(trimmed.substr(equals + 1));
    }
    return values;
}

// The "model name" line of the first processor.
std::string CpuModelName(std::string_view cpuinfo) {
    std::istringstream lines{std::string(cpuinfo)};
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        // The key is padded before its colon in cpuinfo, so it is trimmed before comparing.
        if (colon != std::string::npos && Trimmed(line.substr(0, colon)) == "model name") {
            return Trimmed(line.substr(colon + 1));
        }
    }
    return {};
}

uint64_t StatusBytes(const std::map<std::string, std::string>& fields, const std::string& name) {
    const auto it = fields.find(name);
    if (it == fields.end()) {
        throw std::runtime_error("process status has no " + name);
    }
    // "  123456 kB"
    const std::string value = Trimmed(it->second);
    uint64_t kibibytes = 0;
    // from_chars does not skip leading blanks, hence the trim above. It reports an error for text
    // without digits and for numbers too large for 64 bits.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), kibibytes);
    if (error != std::errc() ||
        Trimmed(std::string_view(end, value.data() + value.size() - end)) != "kB") {
        throw std::runtime_error("process status " + name + " is not a size in kB: " + value);
    }
    // The kernel's "kB" here means 1024 bytes: 123456 kB is 126418944 bytes.
    return kibibytes * 1024u;
}

}  // namespace

std::filesystem::path DesktopDeviceInfo::Under(const std::filesystem::path& path) const {
    // `path` must be relative, as an absolute one would replace the root instead of being appended
    // to it.
    return _options.Root / path;
}

std::string DesktopDeviceInfo::PlatformName() {
    return ReadKernelNames().system;
}

std::string DesktopDeviceInfo::DeviceModel() {
    const std::string vendor = ReadTrimmed(Under("sys/devices/virtual/dmi/id/sys_vendor"));
    const std::string product = ReadTrimmed(Under("sys/devices/virtual/dmi/id/product_name"));
    // The vendor alone does not identify a model, so without a product name the device tree is
    // tried next, and after that the machine type with the processor name.
    if (!product.empty()) {
        return vendor.empty() ? product : vendor + " " + product;
    }
    const std::string treeModel = ReadTrimmed(Under("sys/firmware/devicetree/base/model"));
    if (!treeModel.empty()) {
        return treeModel;
    }
    const std::string machine = ReadKernelNames().machine;
    const std::string cpu = CpuModelName(ReadFile(Under("proc/cpuinfo")).value_or(""));
    return cpu.empty() ? machine : machine + ", " + cpu;
}

std::string DesktopDeviceInfo::OperatingSystem() {
    const KernelNames kernel = ReadKernelNames();
    const std::string kernelText = kernel.system + " " + kernel.release;
    std::optional<std::string> osRelease = ReadFile(Under("etc/os-release"));
    // The copy under etc takes precedence; the other is read only when that one cannot be opened.
    if (!osRelease) {
        osRelease = ReadFile(Under("usr/lib/os-release"));
    }
    if (!osRelease) {
        return kernelText;
    }
    const auto values = ParseOsRelease(*osRelease);
    std::string distribution;
    // An empty PRETTY_NAME counts as missing and leads to NAME, followed by VERSION when there is
    // one.
    if (auto it = values.find("PRETTY_NAME"); it != values.end() && !it->second.empty()) {
        distribution = it->second;
    } else if (auto name = values.find("NAME"); name != values.end()) {
        distribution = name->second;
        if (auto version = values.find("VERSION"); version != values.end()) {
            distribution += " " + version->second;
        }
    }
    // The kernel text is always part of the answer: "Foo 1" on "Linux 6.1" gives "Foo 1; Linux
    // 6.1".
    return distribution.empty() ? kernelText : distribution + "; " + kernelText;
}

ScreenSize DesktopDeviceInfo::Screen() {
    return {engine::Screen::Width(), engine::Screen::Height()};
}

int DesktopDeviceInfo::MaxTextureSize() {
    // The callable may be unset, for example in a run without graphics, so it is tested before the
    // call.
    if (!_options.MaxTextureSize) {
        throw std::runtime_error("no graphics device to ask");
    }
    const int size = _options.MaxTextureSize();
    if (size <= 0) {
        throw std::runtime_error("the graphics device reports no texture size");
    }
    return size;
}

float DesktopDeviceInfo::BatteryLevel() {
    const std::filesystem::path supplies = Under("sys/class/power_supply");
    std::vector<std::filesystem::path> batteries;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no entries instead of an
    // exception, and the search ends in "no battery found".
    for (const auto& entry : std::filesystem::directory_iterator(supplies, error)) {
        if (ReadTrimmed(entry.path() / "type") == "Battery") {
            batteries.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the same battery win on every call.
    std::sort(batteries.begin(), batteries.end());
    for (const auto& battery : batteries) {
        const std::string capacity = ReadTrimmed(battery / "capacity");
        int percent = 0;
        const auto [end, parsed] =
            std::from_chars(capacity.data(), capacity.data() + capacity.size(), percent);
        // The whole text must be a number from 0 to 100. "87" gives 0.87, while "87%" or an empty
        // file passes the turn to the next battery.
        if (parsed == std::errc() && end == capacity.data() + capacity.size() && percent >= 0 &&
            percent <= 100) {
            return static_cast<float>(percent) / 100.0f;
        }
    }
    throw std::runtime_error(batteries.empty() ? "no battery found"
                                               : "no battery reports its capacity");
}

engine::Rect DesktopDeviceInfo::SafeArea() {
    return engine::Screen::SafeArea();
}

ProcessMemory DesktopDeviceInfo::Memory() {
    const std::filesystem::path path = Under("proc/self/status");
    const std::optional<std::string> status = ReadFile(path);
    if (!status) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::map<std::string, std::string> fields;
    std::istringstream lines(*status);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first colon; the value keeps its blanks and unit, which StatusBytes deals
        // with.
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            fields[line.substr(0, colon)] = line.substr(colon + 1);
        }
    }
    // One missing or malformed field fails the whole query, so no partly filled result is
    // returned.
    return {StatusBytes(fields, "VmRSS"), StatusBytes(fields, "VmSize"),
            StatusBytes(fields, "RssAnon")};
}

}  // namespace platform
