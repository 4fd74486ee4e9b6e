#pragma once
// Records shared by the records tests, the tool's tests and the benchmark.

#include "module/records/TrelkData.h"

#include <string>

namespace trelk::testing {

// A published record with every part filled: two sprite stickers, a text, a photo and a
// template sticker, owner, charity, video, location and UTC dates with fractions.
[[nodiscard]] TrelkData FullRecord();

// A new record as the publishing flow would write it before any content: only the two
// picture records set (with these addresses).
[[nodiscard]] TrelkData NewRecord(const std::string& thumbnailPath, const std::string& contextPath);

// Contents of tests/module/records/golden/<name>; fails the calling test when missing.
[[nodiscard]] std::string Golden(const std::string& name);
[[nodiscard]] std::string GoldenPath(const std::string& name);

}  // namespace trelk::testing
