#pragma once
// Internal to engine/image: checks the codecs share.

#include "engine/image/ImageCodec.h"

#include <cstdint>
#include <string_view>

namespace engine::image_detail {

// Whether a header's size fits the budget. Asked with the header's numbers before anything is
// allocated.
[[nodiscard]] bool WithinDecodeBudget(std::int64_t width, std::int64_t height,
                                      const ImageDecodeLimits& limits);
// ImageErrorKind::TooLarge naming the size and the budget.
[[noreturn]] void ThrowOverDecodeBudget(std::string_view codec, std::int64_t width,
                                        std::int64_t height, const ImageDecodeLimits& limits);

// Throws TooLarge when the encoded input itself is over the budget.
void CheckEncodedSize(std::string_view codec, std::size_t size, const ImageDecodeLimits& limits);

}  // namespace engine::image_detail
