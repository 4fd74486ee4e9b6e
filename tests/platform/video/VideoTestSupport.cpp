/*
 * Makes and reads back the test clips whose colours carry the frame index and the way up.
 * RecordPatternClip encodes the pictures of PatternFrame, and after decoding, tests average a
 * block with MeanColor and compare it with Near, or look up the index with NearestPatternIndex.
 * The remaining helpers read and write whole files, list the boxes of an MP4 and find programs on
 * PATH.
 */
#include "tests/platform/video/VideoTestSupport.h"

#include "platform/video/Mp4Recorder.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform::testing {

engine::Rgba8 TopColor() {
    // Red is 230 here and 30 in every BottomColor, so the halves can be told apart at any index.
    return {230, 40, 40, 255};
}

engine::Rgba8 BottomColor(int index) {
    // Steps of 24 in green and blue survive the encoder's rounding; 10 indices before it wraps.
    const int step = index % 10;
    // Index 3 gives green 16 + 72 = 88 and blue 232 - 72 = 160. At step 9 they reach 232 and 16,
    // so both stay within a byte for any index from 0 up.
    return {30, static_cast<std::uint8_t>(16 + 24 * step),
            static_cast<std::uint8_t>(232 - 24 * step), 255};
}

engine::Image PatternFrame(int width, int height, int index) {
    engine::Image image(width, height, engine::PixelFormat::RGBA8);
    const engine::Rgba8 bottom = BottomColor(index);
    for (int y = 0; y < height; ++y) {
        // With an odd height the middle row goes to the top colour.
        const engine::Rgba8 color = y < height / 2 ? bottom : TopColor();
        for (int x = 0; x < width; ++x) {
            image.SetPixel(x, y, color);
        }
    }
    return image;
}

// Returns 0 to 9, so frame 11 comes back as 1. Red and alpha are ignored. Neighbouring indices
// differ by 24 in green and 24 in blue, 48 together, so a total drift below 24 still finds the
// right one.
int NearestPatternIndex(engine::Rgba8 color) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 10; ++i) {
        const engine::Rgba8 c = BottomColor(i);
        const int distance = std::abs(c.g - color.g) + std::abs(c.b - color.b);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// The block must lie inside the image and w and h must be above zero, since their product is the
// divisor. The division drops fractions.
engine::Rgba8 MeanColor(const engine::Image& image, int x, int y, int w, int h) {
    long sums[4] = {0, 0, 0, 0};
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            const engine::Rgba8 p = image.GetPixel(i, j);
            sums[0] += p.r;
            sums[1] += p.g;
            sums[2] += p.b;
            sums[3] += p.a;
        }
    }
    const long n = static_cast<long>(w) * h;
    return {static_cast<std::uint8_t>(sums[0] / n), static_cast<std::uint8_t>(sums[1] / n),
            static_cast<std::uint8_t>(sums[2] / n), static_cast<std::uint8_t>(sums[3] / n)};
}

::testing::AssertionResult Near(engine::Rgba8 actual, engine::Rgba8 expected, int tolerance) {
    // The byte channels are widened to int before subtracting, so a negative difference does not
    // wrap. The worst channel alone decides.
    const int dr = std::abs(actual.r - expected.r);
    const int dg = std::abs(actual.g - expected.g);
    const int db = std::abs(actual.b - expected.b);
    const int da = std::abs(actual.a - expected.a);
    if (std::max({dr, dg, db, da}) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    // The casts to int make the channels print as numbers; a uint8_t would print as a character.
    return ::testing::AssertionFailure()
           << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
           << int(actual.a) << ") is not within " << tolerance << " of (" << int(expected.r)
           << ", " << int(expected.g) << ", " << int(expected.b) << ", " << int(expected.a) << ")";
}

std::filesystem::path RecordPatternClip(const std::filesystem::path& file, int width, int height,
                                        int frames, int frameRate) {
    MediaRecorderSettings settings;
    settings.Width = width;
    settings.Height = height;
    settings.FrameRate = frameRate;
    Mp4Recorder recorder(settings, file);
    // Whole nanoseconds, rounded down: 33,333,333 at 30 frames a second.
    const std::int64_t step = 1'000'000'000 / frameRate;
    for (int i = 0; i < frames; ++i) {
        const engine::Image frame = PatternFrame(width, height, i);
        recorder.CommitFrame(frame.Pixels(), i * step);
        // Tests want every frame in the file: wait for room instead of dropping.
        while (recorder.QueuedFrameCount() > 0) {
            std::this_thread::yield();
        }
    }
    return recorder.FinishWritingBlocking();
}

std::vector<std::string> TopLevelBoxes(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    std::vector<std::string> boxes;
    std::size_t offset = 0;
    while (offset + 8 <= bytes.size()) {
        // A box starts with its size, four bytes with the highest first and the header included,
        // followed by a four-character type.
        std::uint64_t size = (std::uint64_t{bytes[offset]} << 24) |
                             (std::uint64_t{bytes[offset + 1]} << 16) |
                             (std::uint64_t{bytes[offset + 2]} << 8) | bytes[offset + 3];
        boxes.emplace_back(reinterpret_cast<const char*>(&bytes[offset + 4]), 4);
        // A size of 1 means that the real size follows the type as a 64-bit number.
        if (size == 1 && offset + 16 <= bytes.size()) {
            size = 0;
            for (int i = 0; i < 8; ++i) {
                size = (size << 8) | bytes[offset + 8 + i];
            }
        }
        // A size below 8 cannot even cover the header, and a size of 0 would keep the loop on the
        // same box for ever. The type has already been listed by then.
        if (size < 8) {
            break;
        }
        offset += size;
    }
    return boxes;
}

// A file that cannot be opened gives an empty result, not an error.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return {bytes.begin(), bytes.end()};
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH is read as an empty one, so nothing is found.
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        // Empty entries are passed over, and the first folder with an executable match wins.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return {};
}

}  // namespace platform::testing
