#pragma once
// GIF pictures shared by the GIF tests: frames of plain colours, small animations made with the
// project's encoder, and the byte surgery that turns a good file into a hostile one.

#include "engine/image/Image.h"
#include "platform/gif/GifEncoder.h"
#include "platform/gif/GifError.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string_view>
#include <vector>

namespace platform {

// Failure messages name the kind.
inline void PrintTo(GifErrorKind kind, std::ostream* out) {
    *out << ToString(kind);
}

}  // namespace platform

namespace platform::testing {

inline constexpr engine::Rgba8 Red{255, 0, 0, 255};
inline constexpr engine::Rgba8 Green{0, 255, 0, 255};
inline constexpr engine::Rgba8 Blue{0, 0, 255, 255};
inline constexpr engine::Rgba8 White{255, 255, 255, 255};
inline constexpr engine::Rgba8 Clear{0, 0, 0, 0};

[[nodiscard]] engine::Image Solid(int width, int height, engine::Rgba8 colour);

// A frame covering a `width` x `height` canvas in one colour.
[[nodiscard]] GifEncodeFrame SolidFrame(int width, int height, engine::Rgba8 colour,
                                        int delayCentiseconds = 10);

// `frames` frames of `width` x `height`, frame i in a colour of its own (ColourOfFrame(i)) with a
// transparent border one pixel wide, `delayCentiseconds` each, looping forever.
[[nodiscard]] std::vector<std::uint8_t> ColourCycleGif(int width, int height, int frames,
                                                       int delayCentiseconds = 10);
[[nodiscard]] engine::Rgba8 ColourOfFrame(int index);

// Where the first frame's blocks start (its graphic control block, or its image descriptor
// when it has none) and where the file's trailer is.
[[nodiscard]] std::size_t FirstFrameOffset(const std::vector<std::uint8_t>& gif);
[[nodiscard]] std::size_t ImageDescriptorOffset(const std::vector<std::uint8_t>& gif);

// The file with its first frame's blocks repeated until it has `frames` frames.
[[nodiscard]] std::vector<std::uint8_t> RepeatFirstFrame(const std::vector<std::uint8_t>& gif,
                                                         int frames);

using ScratchFolder = engine::testing::ScratchFolder;

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

void PutLittleEndian16(std::vector<std::uint8_t>& bytes, std::size_t offset, int value);

}  // namespace platform::testing
