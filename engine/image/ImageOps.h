#pragma once
// Geometry on CPU images: bilinear resize (rows spread over a thread pool) and crop.
// Both return a new image in the source's format and leave the source untouched.

#include "engine/async/ThreadPool.h"
#include "engine/image/Image.h"

namespace engine {

// Bilinear resampling that samples at pixel centres: a constant image stays constant, and the
// picture neither shifts nor loses its edges. Channels (alpha too) are interpolated independently,
// like GL's linear filtering of a straight-alpha texture. Each output pixel is computed by one
// fixed formula, so the bytes do not depend on the pool's size. Blocks until every row is done
// (the calling thread takes part). Throws ImageError (InvalidArgument) for an empty source or a
// size below 1.
[[nodiscard]] Image Resize(const Image& source, int newWidth, int newHeight,
                           ThreadPool& pool = ThreadPool::Shared());

// The width x height block whose bottom-left pixel is (x, y), with y counted from the bottom row.
// Throws ImageError (OutOfBounds) unless the block lies wholly inside the source and is non-empty.
[[nodiscard]] Image Crop(const Image& source, int x, int y, int width, int height);

}  // namespace engine
