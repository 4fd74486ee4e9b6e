#pragma once
// What the video tests share: a scratch folder per test, clips recorded by the real encoder
// from frames whose colours say which frame and which way up they are, and a look at the
// colours a decoded frame shows.

#include "engine/async/Task.h"
#include "engine/image/Image.h"
#include "engine/scene/Runtime.h"
#include "platform/video/IMediaRecorder.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::testing {

using ScratchFolder = engine::testing::ScratchFolder;

// Frame `index` of a test clip: the upper half TopColor, the lower half BottomColor(index), so a
// decoded frame tells its index and whether it came out upside down. Rows bottom-up.
[[nodiscard]] engine::Rgba8 TopColor();
[[nodiscard]] engine::Rgba8 BottomColor(int index);
[[nodiscard]] engine::Image PatternFrame(int width, int height, int index);
// The index whose BottomColor is nearest to `color`.
[[nodiscard]] int NearestPatternIndex(engine::Rgba8 color);

// The mean colour of a w x h block of `image` whose bottom-left corner is (x, y).
[[nodiscard]] engine::Rgba8 MeanColor(const engine::Image& image, int x, int y, int w, int h);
// Channels within `tolerance` (lossy video shifts colours by a few steps).
[[nodiscard]] ::testing::AssertionResult Near(engine::Rgba8 actual, engine::Rgba8 expected,
                                              int tolerance = 12);

// Records `frames` pattern frames 1/frameRate apart into `file` with the real encoder and
// returns its path (fails the test when the recorder fails).
std::filesystem::path RecordPatternClip(const std::filesystem::path& file, int width, int height,
                                        int frames, int frameRate = 30);

// Steps `runtime` until `task` completes and returns its result (rethrowing its error).
template <typename T>
T Await(engine::testing::Runtime& runtime, engine::Task<T>& task) {
    EXPECT_TRUE(runtime.RunUntil([&] { return task.IsCompleted(); }, 50'000'000));
    return std::move(task).Result();
}

// Top-level MP4 box types in file order ("ftyp", "moov", "mdat", ...).
[[nodiscard]] std::vector<std::string> TopLevelBoxes(const std::filesystem::path& file);

[[nodiscard]] std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// The full path of `program` found on PATH, or empty.
[[nodiscard]] std::string FindOnPath(const std::string& program);

}  // namespace platform::testing
