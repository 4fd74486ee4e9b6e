#pragma once
// A test's own empty folder under the system's temporary folder ($TMPDIR, else /tmp), removed
// with everything in it when the object ends. Tests write their files only here: never into the
// current folder, which is the checkout's root when a test program is run by hand.
// The name carries the running test's name (easy to find while it runs) and a random part, so
// tests running at once (ctest --parallel) and two fixtures of one test never share a folder.
// Declare it before the members that write into it, so that it outlives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace engine::testing {

class ScratchFolder {
public:
    // `label` joins the name, for a test with several folders ("server", "phoneA").
    explicit ScratchFolder(std::string_view label = {}) {
        std::string name = "trelk";
        if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
            name += std::string("-") + test->test_suite_name() + "." + test->name();
        }
        if (!label.empty()) {
            name += "-" + std::string(label);
        }
        // Parameterised tests are named "Suite/Case/0".
        std::replace_if(
            name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ' '; },
            '_');
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        do {
            _path = base / (name + "-" + std::to_string(random()));
        } while (!std::filesystem::create_directories(_path));
    }

    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(_path, error);
    }

    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Absolute; valid until the object ends.
    [[nodiscard]] const std::filesystem::path& Path() const { return _path; }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& child) const {
        return _path / child;
    }

private:
    std::filesystem::path _path;
};

}  // namespace engine::testing
