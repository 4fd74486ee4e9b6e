// The desktop device source, against this machine and against folders standing in for machines.

#include "engine/base/Screen.h"
#include "platform/device/DesktopDeviceInfo.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

// The struct is zeroed first, so if the call fails the strings are empty and not uninitialised,
// besides the recorded failure.
utsname Uname() {
    utsname names{};
    EXPECT_EQ(::uname(&names), 0);
    return names;
}

// Treats a scratch folder as the root of a machine's file system. A test writes the few system
// files it needs under their usual paths, without the leading slash, and asks a new source what it
// makes of them.
class DesktopDeviceInfoOnAFakeMachine : public ::testing::Test {
protected:
    void Write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk when
        // Write returns. Writing to the same path again replaces the content.
        std::ofstream(root / relative, std::ios::binary) << text;
    }

    // Each call builds a new source, so an answer reflects the files as they are now and nothing
    // remembered from before. No GPU size callback is given.
    DesktopDeviceInfo Info() { return DesktopDeviceInfo(DesktopDeviceInfo::Options{root, {}}); }

    engine::testing::ScratchFolder scratch;
    // Initialised from scratch, so it must stay declared after it.
    fs::path root = scratch.Path();
};

TEST(DesktopDeviceInfo, ThisMachineReportsItsKernelDistributionAndMemory) {
    DesktopDeviceInfo info;
    const utsname names = Uname();
    EXPECT_EQ(info.PlatformName(), names.sysname);

    const std::string os = info.OperatingSystem();
    EXPECT_NE(os.find(std::string(names.sysname) + " " + names.release), std::string::npos) << os;
    if (fs::exists("/etc/os-release")) {
        std::ifstream file("/etc/os-release");
        std::string line;
        while (std::getline(file, line)) {
            // rfind at position 0 is a test for the line's beginning, and 12 is the length of
            // "PRETTY_NAME=".
            if (line.rfind("PRETTY_NAME=", 0) == 0) {
                std::string pretty = line.substr(12);
                if (pretty.size() >= 2 && pretty.front() == '"') {
                    pretty = pretty.substr(1, pretty.size() - 2);
                }
                EXPECT_EQ(os.rfind(pretty + "; ", 0), 0u) << os;
            }
        }
    }
    EXPECT_FALSE(info.DeviceModel().empty());

    // The three sizes nest: the heap is part of the allocated memory, and that is part of the
    // reserved.
    const ProcessMemory before = info.Memory();
    EXPECT_GT(before.allocated, 0u);
    EXPECT_GE(before.reserved, before.allocated);
    EXPECT_GT(before.heap, 0u);
    EXPECT_LE(before.heap, before.allocated);

    // 64 MiB written now are held by the process, in its heap, until released.
    constexpr size_t Block = 64u << 20;
    // Filling the block with ones writes to its pages, so they count as held and not just as
    // reserved. Only half of the 64 MiB is demanded below, which leaves room for other changes in
    // the process.
    std::vector<char> block(Block, 1);
    const ProcessMemory after = info.Memory();
    EXPECT_GE(after.allocated, before.allocated + Block / 2);
    EXPECT_GE(after.heap, before.heap + Block / 2);
    EXPECT_GE(after.reserved, before.reserved + Block / 2);
    // Reading the block after the measurement keeps it in use until then.
    EXPECT_EQ(block[Block - 1], 1);
}

TEST(DesktopDeviceInfo, ScreenAndSafeAreaAreTheEnginesAndTheGpuSizeIsAskedOfItsOwner) {
    // The screen size is global to the process, so it is saved here and put back below for the
    // tests that follow.
    const int width = engine::Screen::Width();
    const int height = engine::Screen::Height();
    engine::Screen::SetResolution(720, 1280);
    DesktopDeviceInfo info(DesktopDeviceInfo::Options{"/", [] { return 8192; }});
    EXPECT_EQ(info.Screen().width, 720);
    EXPECT_EQ(info.Screen().height, 1280);
    EXPECT_EQ(info.SafeArea(), (engine::Rect{0.0f, 0.0f, 720.0f, 1280.0f}));
    EXPECT_EQ(info.MaxTextureSize(), 8192);
    engine::Screen::SetResolution(width, height);

    // Both a missing callback and one that answers 0 must throw, so no caller takes 0 for a real
    // texture limit.
    EXPECT_THROW((void)DesktopDeviceInfo().MaxTextureSize(), std::runtime_error);
    EXPECT_THROW(
        (void)DesktopDeviceInfo(DesktopDeviceInfo::Options{"/", [] { return 0; }}).MaxTextureSize(),
        std::runtime_error);
}

TEST_F(DesktopDeviceInfoOnAFakeMachine, TheModelComesFromDmiThenTheDeviceTreeThenTheCpu) {
    Write("proc/cpuinfo",
          "processor\t: 0\nvendor_id\t: GenuineIntel\n"
          "model name\t: Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz\n");
    // The last resort joins the machine name and the processor's model, for example "x86_64,
    // Intel(R) ...".
    EXPECT_EQ(Info().DeviceModel(),
              std::string(Uname().machine) + ", Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");

    // The text has 30 characters, and the length 31 includes the closing zero byte. Without the
    // explicit length the string would stop before it, and its removal would go untested.
    Write("sys/firmware/devicetree/base/model",
          std::string("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    EXPECT_EQ(Info().DeviceModel(), "Raspberry Pi 4 Model B Rev 1.4");

    // The earlier files stay in place, so this shows precedence. The line ends are trimmed before
    // the two names are joined.
    Write("sys/devices/virtual/dmi/id/sys_vendor", "LENOVO\n");
    Write("sys/devices/virtual/dmi/id/product_name", "20L8S02D00\n");
    EXPECT_EQ(Info().DeviceModel(), "LENOVO 20L8S02D00");
}

TEST_F(DesktopDeviceInfoOnAFakeMachine, TheDistributionIsReadFromOsReleaseWithItsQuoting) {
    const std::string kernel = std::string(Uname().sysname) + " " + Uname().release;
    // Without any release file only the kernel is reported, with no stray separator.
    EXPECT_EQ(Info().OperatingSystem(), kernel);

    // Without PRETTY_NAME the name and version are joined instead.
    Write("usr/lib/os-release", "NAME=Fallback\nVERSION=\"1\"\n");
    EXPECT_EQ(Info().OperatingSystem(), "Fallback 1; " + kernel);

    // The file in etc wins over the one in usr/lib, and PRETTY_NAME wins over NAME. The comment
    // line is skipped and the escaped quotes are unescaped.
    Write("etc/os-release",
          "# comment\nNAME='Quoted OS'\nPRETTY_NAME=\"Quoted \\\"Best\\\" OS 2\"\nID=q\n");
    EXPECT_EQ(Info().OperatingSystem(), "Quoted \"Best\" OS 2; " + kernel);
}

TEST_F(DesktopDeviceInfoOnAFakeMachine, TheBatteryIsTheFirstPowerSupplyOfTypeBattery) {
    EXPECT_THROW((void)Info().BatteryLevel(), std::runtime_error);

    Write("sys/class/power_supply/AC/type", "Mains\n");
    Write("sys/class/power_supply/AC/online", "1\n");
    EXPECT_THROW((void)Info().BatteryLevel(), std::runtime_error);

    // BAT1 is written before BAT0, yet BAT0 answers: the name decides and not the order of
    // creation. A capacity of 87 becomes 0.87.
    Write("sys/class/power_supply/BAT1/type", "Battery\n");
    Write("sys/class/power_supply/BAT1/capacity", "40\n");
    Write("sys/class/power_supply/BAT0/type", "Battery\n");
    Write("sys/class/power_supply/BAT0/capacity", "87\n");
    EXPECT_FLOAT_EQ(Info().BatteryLevel(), 0.87f);

    // A battery whose capacity cannot be parsed is passed over, so BAT1 answers with 40 / 100.
    Write("sys/class/power_supply/BAT0/capacity", "garbage\n");
    EXPECT_FLOAT_EQ(Info().BatteryLevel(), 0.40f);
}

TEST_F(DesktopDeviceInfoOnAFakeMachine, MemoryComesFromTheProcessStatusInKibibytes) {
    EXPECT_THROW((void)Info().Memory(), std::runtime_error);

    Write("proc/self/status",
          "Name:\ttest\nVmSize:\t   20480 kB\nVmRSS:\t    3072 kB\nRssAnon:\t    1024 kB\n");
    // VmRSS gives allocated, VmSize reserved and RssAnon heap. Each is multiplied by 1024, so 3072
    // kB are 3145728 bytes.
    const ProcessMemory memory = Info().Memory();
    EXPECT_EQ(memory.allocated, 3072u * 1024u);
    EXPECT_EQ(memory.reserved, 20480u * 1024u);
    EXPECT_EQ(memory.heap, 1024u * 1024u);

    // In turn: a missing field, a value that is no number and an unexpected unit. Each must throw
    // instead of reporting a wrong size.
    for (const char* status : {"VmSize:\t20480 kB\nVmRSS:\t3072 kB\n",
                               "VmSize:\t20480 kB\nVmRSS:\tlots\nRssAnon:\t1 kB\n",
                               "VmSize:\t20480 MB\nVmRSS:\t1 kB\nRssAnon:\t1 kB\n"}) {
        Write("proc/self/status", status);
        EXPECT_THROW((void)Info().Memory(), std::runtime_error) << status;
    }
}

}  // namespace
}  // namespace platform::testing
