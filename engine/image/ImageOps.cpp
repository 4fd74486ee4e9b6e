#include "engine/image/ImageOps.h"

#include "engine/image/ImageError.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// Weights are fixed point out of 256: the two weights of a pair always sum to exactly 256, which
// is what keeps a constant image constant after rounding.
constexpr int WeightOne = 256;
// Below this many output pixels per chunk, handing rows to another thread costs more than it saves.
constexpr int MinPixelsPerChunk = 8192;

struct Tap {
    int first = 0;   // index of the lower source sample
    int second = 0;  // index of the upper source sample (== first at the far edge)
    int weight = 0;  // weight of `second`, 0..WeightOne
};

// Maps output index i to the source coordinate of its pixel centre, (i + 0.5) * scale - 0.5,
// clamped to the outermost source centres so edges repeat instead of blending with black.
Tap MakeTap(int index, int sourceSize, double scale) {
    double position = (index + 0.5) * scale - 0.5;
    position = std::clamp(position, 0.0, static_cast<double>(sourceSize - 1));
    Tap tap;
    tap.first = static_cast<int>(std::floor(position));
    tap.second = std::min(tap.first + 1, sourceSize - 1);
    tap.weight = static_cast<int>(std::lround((position - tap.first) * WeightOne));
    return tap;
}

template <int Channels>
void ResizeRows(const Image& source, Image& target, const std::vector<Tap>& columns, double scaleY,
                int rowBegin, int rowEnd) {
    for (int y = rowBegin; y < rowEnd; ++y) {
        const Tap row = MakeTap(y, source.Height(), scaleY);
        const std::uint8_t* lower = source.Row(row.first);
        const std::uint8_t* upper = source.Row(row.second);
        const std::uint32_t upperWeight = static_cast<std::uint32_t>(row.weight);
        const std::uint32_t lowerWeight = WeightOne - upperWeight;
        std::uint8_t* out = target.Row(y);
        for (const Tap& column : columns) {
            const std::uint32_t rightWeight = static_cast<std::uint32_t>(column.weight);
            const std::uint32_t leftWeight = WeightOne - rightWeight;
            const std::uint8_t* lowerLeft = lower + column.first * Channels;
            const std::uint8_t* lowerRight = lower + column.second * Channels;
            const std::uint8_t* upperLeft = upper + column.first * Channels;
            const std::uint8_t* upperRight = upper + column.second * Channels;
            for (int c = 0; c < Channels; ++c) {
                const std::uint32_t bottom =
                    lowerLeft[c] * leftWeight + lowerRight[c] * rightWeight;
                const std::uint32_t top = upperLeft[c] * leftWeight + upperRight[c] * rightWeight;
                const std::uint32_t value =
                    (bottom * lowerWeight + top * upperWeight + WeightOne * WeightOne / 2) >> 16;
                out[c] = static_cast<std::uint8_t>(value);
            }
            out += Channels;
        }
    }
}

}  // namespace

Image Resize(const Image& source, int newWidth, int newHeight, ThreadPool& pool) {
    if (source.Empty()) {
        throw ImageError(ImageErrorKind::InvalidArgument, "Resize: the source image is empty");
    }
    if (newWidth < 1 || newHeight < 1) {
        throw ImageError(ImageErrorKind::InvalidArgument,
                         fmt::format("Resize: cannot resize to {} x {}", newWidth, newHeight));
    }
    if (newWidth == source.Width() && newHeight == source.Height()) {
        return source;
    }
    Image target(newWidth, newHeight, source.Format());
    const double scaleX = static_cast<double>(source.Width()) / newWidth;
    const double scaleY = static_cast<double>(source.Height()) / newHeight;
    std::vector<Tap> columns(static_cast<std::size_t>(newWidth));
    for (int x = 0; x < newWidth; ++x) {
        columns[static_cast<std::size_t>(x)] = MakeTap(x, source.Width(), scaleX);
    }
    const int minRows = std::max(1, MinPixelsPerChunk / newWidth);
    const bool rgba = source.Format() == PixelFormat::RGBA8;
    pool.ParallelFor(
        newHeight,
        [&](int begin, int end) {
            if (rgba) {
                ResizeRows<4>(source, target, columns, scaleY, begin, end);
            } else {
                ResizeRows<3>(source, target, columns, scaleY, begin, end);
            }
        },
        minRows);
    return target;
}

Image Crop(const Image& source, int x, int y, int width, int height) {
    const bool inside = width > 0 && height > 0 && x >= 0 && y >= 0 &&
                        static_cast<std::int64_t>(x) + width <= source.Width() &&
                        static_cast<std::int64_t>(y) + height <= source.Height();
    if (!inside) {
        throw ImageError(ImageErrorKind::OutOfBounds,
                         fmt::format("Crop: {} x {} at ({}, {}) is not inside the {} x {} image",
                                     width, height, x, y, source.Width(), source.Height()));
    }
    Image target(width, height, source.Format());
    const std::size_t offset = static_cast<std::size_t>(x) * source.PixelBytes();
    for (int row = 0; row < height; ++row) {
        std::memcpy(target.Row(row), source.Row(y + row) + offset, target.RowBytes());
    }
    return target;
}

}  // namespace engine
