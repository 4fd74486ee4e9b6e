/*
 * Builds small GIFs with the project's encoder and edits finished ones byte by byte. On the
 * picture side, a filled image is wrapped into a frame with a delay, and a run of such frames is
 * encoded. On the byte side, the offset functions walk the GIF from its header over the extension
 * blocks to the first image. RepeatFirstFrame combines those offsets to cut out one frame and copy
 * it.
 */
#include "tests/platform/gif/GifTestSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace platform::testing {

engine::Image Solid(int width, int height, engine::Rgba8 colour) {
    engine::Image image(width, height, engine::PixelFormat::RGBA8);
    image.Fill(colour);
    return image;
}

GifEncodeFrame SolidFrame(int width, int height, engine::Rgba8 colour, int delayCentiseconds) {
    GifEncodeFrame frame;
    frame.Pixels = Solid(width, height, colour);
    frame.DelayCentiseconds = delayCentiseconds;
    return frame;
}

engine::Rgba8 ColourOfFrame(int index) {
    constexpr std::array<engine::Rgba8, 6> Colours{
        engine::Rgba8{230, 40, 40, 255},  engine::Rgba8{40, 200, 60, 255},
        engine::Rgba8{40, 80, 230, 255},  engine::Rgba8{240, 200, 30, 255},
        engine::Rgba8{200, 40, 200, 255}, engine::Rgba8{30, 200, 210, 255}};
    // The index wraps around the six colours, so frame 6 looks like frame 0 while two frames in a
    // row still differ.
    return Colours[static_cast<std::size_t>(index) % Colours.size()];
}

std::vector<std::uint8_t> ColourCycleGif(int width, int height, int frames, int delayCentiseconds) {
    std::vector<GifEncodeFrame> out;
    for (int i = 0; i < frames; ++i) {
        GifEncodeFrame frame = SolidFrame(width, height, ColourOfFrame(i), delayCentiseconds);
        // Clears the top and bottom rows, then the left and right columns. A width or height of 1
        // or 2 leaves no coloured pixel at all.
        for (int x = 0; x < width; ++x) {
            frame.Pixels.SetPixel(x, 0, Clear);
            frame.Pixels.SetPixel(x, height - 1, Clear);
        }
        for (int y = 0; y < height; ++y) {
            frame.Pixels.SetPixel(0, y, Clear);
            frame.Pixels.SetPixel(width - 1, y, Clear);
        }
        out.push_back(std::move(frame));
    }
    return EncodeGif(width, height, out);
}

namespace {

// Skips the sub-blocks starting at `at`; returns the offset after the terminating empty one.
std::size_t SkipSubBlocks(const std::vector<std::uint8_t>& gif, std::size_t at) {
    while (at < gif.size() && gif[at] != 0) {
        // A sub-block is a length byte and that many data bytes: from 03 a b c 00 the offset moves
        // by 4 onto the zero, and the function returns 5. If the data ends early, the result lies
        // past the end, so the loops below check the size or use at().
        at += gif[at] + 1u;
    }
    return at + 1;
}

std::size_t AfterScreen(const std::vector<std::uint8_t>& gif) {
    // Six signature bytes and a seven-byte screen descriptor. Bit 7 of byte 10 announces a global
    // colour table of 2^(n+1) three-byte entries, n being its low three bits: n = 1 gives 4
    // entries, so the blocks start at 13 + 12 = 25.
    std::size_t at = 13;
    if ((gif.at(10) & 0x80) != 0) {
        at += 3u * (1u << ((gif[10] & 0x07) + 1));
    }
    return at;
}

}  // namespace

std::size_t FirstFrameOffset(const std::vector<std::uint8_t>& gif) {
    std::size_t at = AfterScreen(gif);
    while (at + 1 < gif.size() && gif[at] == 0x21) {
        // A graphic control extension belongs to the image after it, so the frame starts here.
        // Other extensions, such as the looping one, are stepped over.
        if (gif[at + 1] == 0xF9) {
            return at;
        }
        at = SkipSubBlocks(gif, at + 2);
    }
    if (at < gif.size() && gif[at] == 0x2C) {
        return at;
    }
    throw std::runtime_error("no frame in the test GIF");
}

std::size_t ImageDescriptorOffset(const std::vector<std::uint8_t>& gif) {
    std::size_t at = FirstFrameOffset(gif);
    while (gif.at(at) == 0x21) {
        at = SkipSubBlocks(gif, at + 2);
    }
    return at;
}

std::vector<std::uint8_t> RepeatFirstFrame(const std::vector<std::uint8_t>& gif, int frames) {
    const std::size_t start = FirstFrameOffset(gif);
    std::size_t at = ImageDescriptorOffset(gif);
    // An image descriptor is ten bytes long, and its last byte describes an optional local colour
    // table in the same way as the screen's.
    std::size_t end = at + 10;
    if ((gif.at(at + 9) & 0x80) != 0) {
        end += 3u * (1u << ((gif[at + 9] & 0x07) + 1));
    }
    end = SkipSubBlocks(gif, end + 1);  // the LZW code size, then the data
    std::vector<std::uint8_t> out(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(start));
    for (int i = 0; i < frames; ++i) {
        // Copying from the start of the frame's blocks gives each repeat its own graphic control
        // block, if there is one. Later frames of the source are dropped.
        out.insert(out.end(), gif.begin() + static_cast<std::ptrdiff_t>(start),
                   gif.begin() + static_cast<std::ptrdiff_t>(end));
    }
    out.push_back(0x3B);
    return out;
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps, because writing to a stream that failed to open fails too.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void PutLittleEndian16(std::vector<std::uint8_t>& bytes, std::size_t offset, int value) {
    // Low byte first: 300 is 0x012C and is stored as 2C 01. Bits above the sixteenth are dropped,
    // and at() throws if the offset is outside the data.
    bytes.at(offset) = static_cast<std::uint8_t>(value & 0xFF);
    bytes.at(offset + 1) = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace platform::testing
